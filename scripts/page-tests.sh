#!/usr/bin/env bash
# Runs the page-script tests in Debian's headless Chromium (tests/page, node's test runner).
# Installs the npm packages from package-lock.json first when they are missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."

chromium=${TAVREL_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "page-tests: $chromium is missing (Debian package chromium; scripts/install-deps.sh)"
  exit 1
fi

stamp=node_modules/.tavrel-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "page-tests: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
npm run --silent test:page 2>&1 | tee "$log" || status=$?
passed=$(sed -n 's/^ℹ pass \([0-9]*\)$/\1/p' "$log" | tail -n 1)
failed=$(sed -n 's/^ℹ fail \([0-9]*\)$/\1/p' "$log" | tail -n 1)
echo "page: ${passed:-0} passed, ${failed:-0} failed"
if [ -z "$passed" ] || [ "$passed" -eq 0 ]; then status=1; fi
exit "$status"
