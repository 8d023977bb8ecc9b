#!/usr/bin/env bash
# Runs every benchmark beside its reference, in one go:
#   URL parsing against Node's built-in URL on the same 100,000-URL corpus;
#   find_grants (Local, Remote) against a bare std::map::find of the same identifier;
#   page -> host -> page round trips through the shell against a bare WebKitGTK message handler
#   (needs root for its private network namespace; PIN=1 pins it to one CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target url_bench policy_bench >/dev/null

echo "=== URL parsing: ours against Node's URL"
bench/url_compare.sh build/bench

echo "=== find_grants against a bare map lookup"
build/bench/bench/policy_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_color=false \
  2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep -E 'median|ratio|Benchmark' || true

echo "=== page round trips: the shell against a bare web view"
PIN=${PIN:-1} bench/roundtrip_compare.sh
