#!/usr/bin/env bash
# Writes docs/page-api.md again from the host's policy and the page API's scripts and
# declarations (the ctest test PageApiReference.MatchesTheHost fails while it is out of date).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan >/dev/null
cmake --build --preset asan --target tavrel_page_api_facts
ASAN_OPTIONS=detect_leaks=1 python3 docs/page_api_reference.py \
  --facts-from build/asan/docs/tavrel_page_api_facts --write
echo "page-api-reference: wrote docs/page-api.md"
