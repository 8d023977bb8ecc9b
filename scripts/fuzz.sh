#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for FUZZ_SECONDS (default 20), as many at
# once as there are CPUs. Prints one line per target and "fuzz: N passed, N failed"; a target that
# crashes, times out or does not build counts as failed, and any failure makes the exit status
# non-zero. Each run starts from the hand-written seeds (fuzz/seeds/NAME) and the committed corpus
# (fuzz/corpus/NAME); what a run finds stays in build/fuzz/corpus/NAME.
#
# --long runs each target for 10 minutes (FUZZ_SECONDS still overrides) and then merges what it
# found into fuzz/corpus/NAME with libFuzzer's -set_cover_merge=1 (the -merge=1 that picks a
# smaller set), keeping only inputs that add coverage beyond the seeds; commit that folder when it
# grew. Crashes and timeouts are left as
# build/fuzz/NAME_fuzz-crash-* or -timeout-*: each belongs in fuzz/seeds/NAME once it is fixed.
set -uo pipefail
cd "$(dirname "$0")/.."

long=0
case "${1:-}" in
  --long) long=1 ;;
  "") ;;
  *) echo "usage: scripts/fuzz.sh [--long]" >&2; exit 2 ;;
esac
if [ $long = 1 ]; then seconds=${FUZZ_SECONDS:-600}; else seconds=${FUZZ_SECONDS:-20}; fi
# An input that takes longer than this is a finding, as a crash is.
timeout=${FUZZ_TIMEOUT:-10}
build=build/fuzz

names=()
for source in fuzz/*_fuzz.cpp; do
  base=$(basename "$source" .cpp)
  names+=("${base%_fuzz}")
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no targets in fuzz/"; echo "fuzz: 0 passed, 1 failed"; exit 1; }

mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_BUILD_FUZZ=ON -DTAVREL_BUILD_GTK=OFF -DTAVREL_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=ON \
  >"$build.configure.log" 2>&1; then
  echo "fuzz: configuring failed, see $build.configure.log"
  echo "fuzz: 0 passed, ${#names[@]} failed"
  exit 1
fi
# One build of every target, so that the libraries they share build in parallel once.
ninja -C "$build" "${names[@]/%/_fuzz}" >"$build.build.log" 2>&1

# run_one NAME: runs one target and writes its result line to $build/NAME.result.
run_one() {
  local name=$1 target=${1}_fuzz
  local log="$build/$target.log" result="$build/$1.result"
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "$target: FAILED (did not build, see $build.build.log)" >"$result"
    return
  fi
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "fuzz/seeds/$name" ] && dirs+=("fuzz/seeds/$name")
  [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
  if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "${dirs[@]}" >"$log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    local kept=""
    [ $long = 1 ] && kept=", $(keep_corpus "$name")"
    echo "$target: ok (${runs:-?} runs in ${seconds}s, corpus $(ls "$corpus" | wc -l) files$kept)" \
      >"$result"
  elif grep -q "ERROR: libFuzzer: timeout" "$log"; then
    echo "$target: FAILED (an input took over ${timeout}s, see $log)" >"$result"
  else
    echo "$target: FAILED (crashed, see $log)" >"$result"
  fi
}

# keep_corpus NAME: replaces fuzz/corpus/NAME by the smallest set of inputs, from the committed
# corpus and this run's, that covers what they cover beyond the seeds; prints the file counts.
keep_corpus() {
  local name=$1 target=${1}_fuzz
  local kept="fuzz/corpus/$name" merged="$build/merged/$name" seeds="$build/merged/$name.seeds"
  rm -rf "$merged" "$seeds"
  mkdir -p "$merged" "$seeds" "$kept"
  [ -d "fuzz/seeds/$name" ] && cp "fuzz/seeds/$name"/* "$seeds"/ 2>/dev/null
  # With the seeds merged first, only inputs adding coverage past them are copied into $seeds;
  # those are the new ones, named by their SHA-1 as libFuzzer names them.
  local before
  before=$(ls "$seeds" | wc -l)
  if ! "$build/fuzz/$target" -set_cover_merge=1 -max_len=4096 -timeout="$timeout" "$seeds" \
    "$kept" "$build/corpus/$name" >"$build/$target.merge.log" 2>&1; then
    echo "merge FAILED, see $build/$target.merge.log"
    return
  fi
  for file in "$seeds"/*; do
    [ -f "fuzz/seeds/$name/$(basename "$file")" ] || cp "$file" "$merged"/
  done
  local old
  old=$(ls "$kept" | wc -l)
  rm -rf "$kept"
  mv "$merged" "$kept"
  echo "kept corpus $old -> $(ls "$kept" | wc -l) files beside $before seeds"
}

jobs=$(nproc)
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$name" &
done
wait

passed=0
failed=0
for name in "${names[@]}"; do
  line=$(cat "$build/$name.result" 2>/dev/null || echo "${name}_fuzz: FAILED (no result)")
  echo "$line"
  case "$line" in *": ok "*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
  rm -f "$build/$name.result"
done

echo "fuzz: $passed passed, $failed failed"
[ $failed = 0 ]
