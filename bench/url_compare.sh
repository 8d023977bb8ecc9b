#!/bin/sh
# Builds url_bench (Release) if needed, runs it and the Node reference on the same corpus and
# prints URLs/s for each and the ratio. Usage: bench/url_compare.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_GTK=OFF \
    -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
fi
ninja -C "$build" url_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/url_bench" --corpus_out="$work/corpus.tsv" --benchmark_filter='^BM_UrlParse$' \
  --benchmark_min_time=1 --benchmark_repetitions=5 --benchmark_format=json --benchmark_out="$work/url_bench.json" >/dev/null
node "$root/bench/url_node.mjs" "$work/corpus.tsv" "$work/url_bench.json"
