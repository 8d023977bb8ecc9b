# Sourced by the scripts that run the real program against the local test service (scripts/e2e.sh,
# bench/engine_compare.sh). Inside private network and mount namespaces, it makes the service's
# host names resolve to loopback and makes the system trust a test certificate authority that
# signed the service's certificate, so that the program under test is the very build users get:
# its compiled-in address, and full certificate checking against the system's trust store.

# tavrel_enter_test_namespaces SCRIPT ARGS...: re-executes SCRIPT in private network and mount
# namespaces unless it already runs in them; the service's ports never meet another run's, and
# nothing the program does reaches past loopback.
tavrel_enter_test_namespaces() {
  if [ "${TAVREL_TEST_NAMESPACES:-}" != 1 ]; then
    TAVREL_TEST_NAMESPACES=1 exec unshare --net --mount -- "$@"
  fi
}

# tavrel_test_certificates DIR HOST...: a test certificate authority (DIR/ca.pem) and a service
# certificate it signed for every HOST (DIR/cert.pem, DIR/key.pem), made once per host list.
tavrel_test_certificates() {
  local dir=$1
  shift
  local hosts="$*"
  if [ -f "$dir/ca.pem" ] && [ -f "$dir/cert.pem" ] && [ -f "$dir/key.pem" ] &&
    [ "$(cat "$dir/hosts" 2>/dev/null)" = "$hosts" ]; then
    return 0
  fi
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  local names
  names=$(printf 'DNS:%s,' "$@")
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Tavrel test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1 &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$dir/key.pem" \
      -out "$dir/request.pem" >/dev/null 2>&1 &&
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
      "${names%,}" >"$dir/extensions.cnf" &&
    openssl x509 -req -in "$dir/request.pem" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
      -CAcreateserial -days 3650 -extfile "$dir/extensions.cnf" -out "$dir/cert.pem" \
      >/dev/null 2>&1 &&
    echo "$hosts" >"$dir/hosts"
}

# tavrel_test_network DIR HOST...: inside the private namespaces, brings up loopback, resolves
# every HOST to it, and adds DIR/ca.pem to the system's trust store. All of it ends with the
# namespaces.
tavrel_test_network() {
  local dir=$1
  shift
  ip link set lo up || return 1
  # The resolver the engine uses asks with AI_ADDRCONFIG, which answers nothing at all while
  # 127.0.0.1 is the only IPv4 address; a second loopback address counts as configured.
  ip addr add 127.0.0.2/8 dev lo || return 1
  {
    printf '127.0.0.1 localhost\n::1 localhost\n'
    printf '127.0.0.1 %s\n::1 %s\n' "$*" "$*"
  } >"$dir/etc-hosts" || return 1
  cat /etc/ssl/certs/ca-certificates.crt "$dir/ca.pem" >"$dir/ca-certificates.crt" || return 1
  mount --bind "$dir/etc-hosts" /etc/hosts &&
    mount --bind "$dir/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt
}
