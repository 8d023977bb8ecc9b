#!/usr/bin/env bash
# Checks (or, with --fix, applies) the project's C++ formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  '*.cpp' '*.h' '*.cc' '*.hpp' | grep -v -E '^(build|node_modules)/' || true)
if [ ${#files[@]} -eq 0 ]; then echo "format: 0 passed, 0 failed"; exit 0; fi
if [ "${1:-}" = "--fix" ]; then clang-format -i "${files[@]}"; exit 0; fi
failed=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "format: $f is not formatted (scripts/format.sh --fix)"
    failed=$((failed + 1))
  fi
done
echo "format: $(( ${#files[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
