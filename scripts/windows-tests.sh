#!/usr/bin/env bash
# The Windows program's suites: cross-builds build/win64 with mingw-w64, then under Wine runs the
# portable unit tests, the Windows backend's tests and the program-file check (ctest), and the
# end-to-end run of the missing-engine dialog under Xvfb. The Wine prefix is made once per run.
#   scripts/windows-tests.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=4
if [ "${1:-}" = "-j" ]; then jobs=$2; fi

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

prefix=$(mktemp -d /tmp/tavrel-wine.XXXXXX)
display_number=$((100 + RANDOM % 800))
xvfb_pid=
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb ":$display_number" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
# One server for every program of the run, started first and kept, so each start is quick.
wineserver -p
wineboot -i >/dev/null 2>&1

# A test that hangs (a window Wine keeps open) fails instead of stalling the run.
ctest --preset win64 -j "$jobs" --timeout 180
python3 tests/win32/e2e_missing_engine.py build/win64
