#!/usr/bin/env bash
# The program users get (the release build of the preset `bench`, its compiled-in service address
# resolved to a local https service) beside the bare engine program bench/bare_webview and, for
# start-up and memory, `chromium --app`, in interleaved rounds (bench/engine_compare.py).
# Usage: bench/engine_compare.sh FIGURE... (roundtrip, flight, startup, memory)
# CPUS: a taskset CPU list to pin every program to (empty: unpinned); LABEL names it in the
# RESULT lines; RUNS: rounds (default 5). Needs root: the local service listens on port 443
# inside private network and mount namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench
certs=$root/build/bench-certs
source scripts/lib/test-network.sh

if [ "${TAVREL_TEST_NAMESPACES:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "engine_compare: must run as root"; exit 1; }
  cmake --preset bench >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  cmake --build --preset bench -j4 --target tavrel bare_webview >"$build.build.log" 2>&1 ||
    { tail -40 "$build.build.log"; exit 1; }
fi
# The program is the one users get: its compiled-in address resolves to the local service here.
host=$(sed -n 's|^TAVREL_SERVICE_ADDRESS:[A-Z]*=https://\([^/]*\)/$|\1|p' "$build/CMakeCache.txt")
tavrel_enter_test_namespaces xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
tavrel_test_certificates "$certs" "$host" || { echo "engine_compare: no certificates"; exit 1; }
tavrel_test_network "$certs" "$host" || { echo "engine_compare: no test network"; exit 1; }
# Chromium trusts its own store, not the system's: it is told to accept the service's key alone.
spki=$(openssl x509 -in "$certs/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | base64)
work=$(mktemp -d)
touch "$work/reports"
echo startup >"$work/mode"
python3 "$root/bench/roundtrip_server.py" "$certs" "$work/reports" "$work/mode" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/443) 2>/dev/null && break
  sleep 0.05
done

python3 "$root/bench/engine_compare.py" "$@" --build "$build" --work "$work" \
  --reports "$work/reports" --mode-file "$work/mode" --host "$host" --spki "$spki" \
  --cpus "${CPUS:-}" --label "${LABEL:-all}" --rounds "${RUNS:-5}"
