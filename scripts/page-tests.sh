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

exec npm run --silent test:page
