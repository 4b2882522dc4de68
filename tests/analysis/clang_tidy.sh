#!/usr/bin/env bash
# Runs clang-tidy over the game's sources, one file per core, with the
# project's .clang-tidy; any finding fails.
set -euo pipefail
clang_tidy=$1
build_dir=$2
shift 2
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 "$clang_tidy" -p "$build_dir" --quiet 2>&1 |
  grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$' >"${TMPDIR:-/tmp}/clang-tidy.$$" || true
if [ -s "${TMPDIR:-/tmp}/clang-tidy.$$" ]; then
  cat "${TMPDIR:-/tmp}/clang-tidy.$$"
  rm -f "${TMPDIR:-/tmp}/clang-tidy.$$"
  echo "FAIL: clang-tidy has findings"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/clang-tidy.$$"
echo "PASS: clang-tidy found nothing in $# files"
