#!/usr/bin/env bash
# Installs what the program needs and is missing, builds Tavrel and starts it. The test tools come
# with scripts/test.sh.
#   scripts/run.sh            the demo: tavrel-demo on the demo service (demo/), which this script
#                             serves on loopback while the window is open; needs no network
#   scripts/run.sh --service  the program users get, on the service's compiled-in address
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") target=tavrel_demo ;;
  --service) target=tavrel ;;
  *) echo "run: unknown option $1 (use --service or nothing)" >&2; exit 2 ;;
esac

scripts/install-deps.sh --program
cmake --preset default >/dev/null
cmake --build --preset default --target "$target"
if [ "$target" = tavrel ]; then exec build/default/src/tavrel; fi

# The demo service answers at the address compiled into the demo; it says "ready" once it does.
address=$(cat build/default/src/tavrel-demo.address)
coproc demo_service { exec python3 demo/service.py "$address"; }
service_pid=$demo_service_PID
# Its end unsets the coprocess's variables: its output is kept on a descriptor of our own.
exec {service_out}<&"${demo_service[0]}"
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
if ! read -r -t 10 ready <&"$service_out" || [ "$ready" != ready ]; then
  echo "run: the demo service did not start on $address" >&2
  exit 1
fi
echo "run: the demo service serves $address; close the window to end the demo"
status=0
build/default/src/tavrel-demo || status=$?
exit "$status"
