#!/usr/bin/env bash
# Runs clang-tidy over the game's sources, several files at once, with the
# project's .clang-tidy; any finding fails, and so does a clang-tidy that
# fails without a word.
# Usage: clang_tidy.sh CLANG_TIDY BUILD_DIR SOURCE...
set -euo pipefail
clang_tidy=$1
build_dir=$2
shift 2
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# The names go NUL-separated: a checkout's path may hold blanks.
status=0
printf '%s\0' "$@" | xargs -0 -P "$jobs" -n 1 "$clang_tidy" -p "$build_dir" --quiet >"$out" 2>&1 || status=$?
findings=$(grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$' "$out" || true)
if [ -n "$findings" ] || [ "$status" -ne 0 ]; then
  [ -z "$findings" ] || echo "$findings"
  echo "FAIL: clang-tidy has findings or failed (xargs status $status)"
  exit 1
fi
echo "PASS: clang-tidy found nothing in $# files"
