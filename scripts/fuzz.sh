#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for FUZZ_SECONDS (default 20).
# Prints one line per target and "fuzz: N passed, N failed"; a target that crashes or does not
# build counts as failed, and any failure makes the exit status non-zero.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
build=build/fuzz

names=()
for source in fuzz/*_fuzz.cpp; do
  [ -e "$source" ] || continue
  base=$(basename "$source" .cpp)
  names+=("${base%_fuzz}")
done

mkdir -p "$build"
configured=1
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_BUILD_FUZZ=ON -DTAVREL_BUILD_GTK=OFF -DTAVREL_BUILD_TESTS=OFF \
  >"$build.configure.log" 2>&1; then
  configured=0
  echo "fuzz: configuring failed, see $build.configure.log"
fi

passed=0
failed=0
for name in "${names[@]}"; do
  target=${name}_fuzz
  log="$build/$target.log"
  if [ $configured = 0 ]; then
    echo "$target: FAILED (not configured)"
    failed=$((failed + 1))
    continue
  fi
  if ! ninja -C "$build" "$target" >"$build/$target.build.log" 2>&1; then
    echo "$target: FAILED (did not build, see $build/$target.build.log)"
    failed=$((failed + 1))
    continue
  fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "fuzz/seeds/$name" ] && dirs+=("fuzz/seeds/$name")
  if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "${dirs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target: ok (${runs:-?} runs in ${seconds}s, corpus $(ls "$corpus" | wc -l) files)"
    passed=$((passed + 1))
  else
    echo "$target: FAILED (crashed, see $log)"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ $failed = 0 ] && [ ${#names[@]} -gt 0 ]
