#!/usr/bin/env bash
# Checks (or, with --fix, applies) the project's C++ formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  '*.cpp' '*.h' '*.cc' '*.hpp' | grep -v -E '^(build|node_modules)/' || true)
if [ ${#files[@]} -eq 0 ]; then echo "format: 0 passed, 0 failed"; exit 0; fi
if [ "${1:-}" = "--fix" ]; then clang-format -i "${files[@]}"; exit 0; fi
# One clang-format per CPU, each over its share of the files: most of a run per file is the
# program's start. A file that is not formatted is named by clang-format's diagnostics.
mapfile -t files < <(for f in "${files[@]}"; do [ -f "$f" ] && echo "$f"; done)
if [ ${#files[@]} -eq 0 ]; then echo "format: 0 passed, 0 failed"; exit 0; fi
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -n $(( (${#files[@]} + jobs - 1) / jobs )) \
    clang-format --dry-run -Werror >"$log" 2>&1 || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
  "$log" | sort -u)
for f in "${unformatted[@]}"; do echo "format: $f is not formatted (scripts/format.sh --fix)"; done
failed=${#unformatted[@]}
# clang-format failing for another reason (a style file it cannot read) fails the check as well.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  cat "$log"
  echo "format: clang-format failed"
  failed=1
fi
echo "format: $(( ${#files[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
