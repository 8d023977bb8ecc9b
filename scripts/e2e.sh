#!/usr/bin/env bash
# End-to-end tests of the program that users get: its compiled-in service address and full
# certificate checking. The run happens in private network and mount namespaces in which the
# service's host names resolve to a local https service on loopback and the system trusts that
# service's test certificate authority. tests/e2e runs against the real program in a real window
# under Xvfb, once with the release build (build/default, the one scripts/run.sh starts) and once
# with the build under AddressSanitizer and UBSan (build/asan, the one the unit tests use), where
# any sanitizer report fails the test that ran the program; the builds are made or brought up to
# date first, and the release build is packed (scripts/package.sh) for the tests of the installed
# package. The missing-engine tests run the same builds with the engine hidden from them.
# Needs root (the namespaces, the mounts, and ports 443 and 80). Arguments go to both runs of the
# runner (e.g. -k opener to run only the opener tests). Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/test-network.sh

fail() {
  echo "e2e: $1"
  echo "e2e: 0 passed, 1 failed"
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "must run as root: it makes namespaces and mounts, and serves ports 443 and 80"

# The builds first, outside the namespaces; two runs at once must not build in one folder.
if [ "${TAVREL_TEST_NAMESPACES:-}" != 1 ]; then
  mkdir -p build
  exec 9>build/e2e.lock
  flock -w 1800 9 || fail "another end-to-end run still holds build/e2e.lock"
  # The release build also becomes the Debian package, whose installed program a test starts.
  for preset in default asan; do
    started=$SECONDS
    if [ "$preset" = default ]; then
      scripts/package.sh --no-check >"build/e2e-$preset.build.log" 2>&1
    else
      # The desktop entry and icons too, which the tests hold the window against.
      { cmake --preset "$preset" &&
        cmake --build --preset "$preset" --target tavrel tavrel_demo tavrel_desktop_integration; } \
        >"build/e2e-$preset.build.log" 2>&1
    fi || { tail -n 40 "build/e2e-$preset.build.log"; fail "building build/$preset failed"; }
    echo "e2e: build/$preset ready in $((SECONDS - started)) s"
  done
fi
tavrel_enter_test_namespaces "$0" "$@"

hosts=$(cd tests/e2e && /usr/bin/python3 -c 'import harness; print(" ".join(harness.TEST_HOSTS))') ||
  fail "cannot read the test hosts from tests/e2e/harness.py"
certs=$root/build/test-certs
tavrel_test_certificates "$certs" $hosts || fail "openssl could not make the test certificates"
tavrel_test_network "$certs" $hosts || fail "could not set up the test hosts in the namespaces"

# run_suite PRESET [RUNNER OPTIONS]: the suite against one build.
run_suite() {
  local preset=$1
  shift
  local address
  address=$(sed -n 's/^TAVREL_SERVICE_ADDRESS:[A-Z]*=//p' "build/$preset/CMakeCache.txt")
  /usr/bin/python3 tests/e2e/run.py --exe "$root/build/$preset/src/tavrel" --service "$address" \
    --certs "$certs" "$@"
}

packages=("$root"/build/default/package/*.deb)
[ -f "${packages[0]}" ] || fail "no package in build/default/package (made by scripts/package.sh)"
run_suite default --package "${packages[0]}" --artifacts "$root/build/e2e-artifacts" "$@"
plain=$?
run_suite asan --sanitized --label asan --artifacts "$root/build/e2e-artifacts-asan" "$@"
sanitized=$?
[ "$plain" -eq 0 ] && [ "$sanitized" -eq 0 ]
