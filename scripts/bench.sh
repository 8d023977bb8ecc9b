#!/usr/bin/env bash
# Runs every benchmark beside its reference and prints one table of the ratios (bench/result_table.py):
#   find_grants (Local, Remote) against a bare std::map::find of the same identifier;
#   page -> host -> page round trips, sequential and 1,000 in flight, through the program against
#   a bare WebKitGTK message handler; spawn -> load event and memory after load against the bare
#   engine program and `chromium --app` (bench/engine_compare.sh; needs root for its namespaces);
# each pinned to two CPUs (PINNED_CPUS, default 0,1) and unpinned (UNPINNED_CPUS, default all);
# then, once and unpinned, memory after MEMORY_MINUTES (default 10) of round trips and navigations
# against the same two references (bench/memory_compare.py; the three run one after the other).
# Before the table: URL parsing against Node's built-in URL on the same 100,000-URL corpus, and the
# cookie store's check at start on a store of 50,000 cookies (bench/profile_store_bench.cpp).
# RUNS: rounds of the engine benchmarks (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target url_bench policy_bench profile_store_bench tavrel \
  bare_webview >/dev/null

echo "=== URL parsing: ours against Node's URL"
bench/url_compare.sh build/bench

echo "=== the cookie store's check at start, on a large store (CPUs ${PINNED_CPUS:-0,1})"
taskset -c "${PINNED_CPUS:-0,1}" build/bench/bench/profile_store_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_color=false 2>/dev/null

pinned=${PINNED_CPUS:-0,1}
unpinned=${UNPINNED_CPUS:-}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for config in "pinned" "unpinned"; do
  if [ "$config" = pinned ]; then
    cpus=$pinned
    label="2 (CPUs $pinned)"
  else
    cpus=$unpinned
    label="$(nproc) (unpinned)"
    [ -n "$cpus" ] && label="CPUs $cpus"
  fi
  set_cpus=()
  [ -n "$cpus" ] && set_cpus=(taskset -c "$cpus")
  echo "=== $label: find_grants against a bare map lookup"
  "${set_cpus[@]}" build/bench/bench/policy_bench --benchmark_repetitions=9 \
    --benchmark_enable_random_interleaving=true --benchmark_color=false 2>/dev/null |
    awk -v label="$label" -F '\t' 'BEGIN { OFS = "\t" }
      $1 == "RESULT" { $1 = "RESULT\t" label; print >> "'"$results"'"; next } { print }'
  echo "=== $label: the program against the bare engine program and chromium --app"
  CPUS=$cpus LABEL=$label bench/engine_compare.sh roundtrip flight startup |
    tee >(grep '^RESULT' >>"$results") | grep -v '^RESULT'
done

echo "=== memory after ${MEMORY_MINUTES:-10} min of use: the program against the bare engine program and chromium --app"
label="$(nproc) (unpinned)"
[ -n "$unpinned" ] && label="CPUs $unpinned"
CPUS=$unpinned LABEL=$label bench/engine_compare.sh memory |
  tee >(grep '^RESULT' >>"$results") | grep -v '^RESULT'

echo "=== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
python3 bench/result_table.py <"$results"
