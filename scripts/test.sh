#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite: formatting, unit tests
# (under AddressSanitizer and UndefinedBehaviorSanitizer), page scripts in headless Chromium,
# fuzz targets for a bounded time, the Debian package of the release build and its checks, the
# real program under Xvfb (the packaged one included), and the cross-built Windows program's
# suites under Wine. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || { echo "test: installing dependencies failed"; exit 1; }

declare -a results=()
status=0
suite() {
  local name=$1
  shift
  echo "=== $name"
  local started=$SECONDS outcome=ok
  "$@" || { outcome=FAILED; status=1; }
  results+=("$name: $outcome ($((SECONDS - started)) s)")
}

unit_tests() {
  cmake --preset asan >/dev/null &&
    cmake --build --preset asan &&
    ctest --preset asan -j "$(nproc)"
}

suite format scripts/format.sh
suite unit unit_tests
suite page scripts/page-tests.sh
suite fuzz scripts/fuzz.sh
suite package scripts/package.sh
suite e2e scripts/e2e.sh
suite windows scripts/windows-tests.sh

echo "=== summary"
printf '%s\n' "${results[@]}"
exit $status
