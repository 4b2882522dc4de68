#!/usr/bin/env bash
# Builds every download into dist/ as a release is built (tools/release.sh,
# in its Debian 12 root), then tests them (tests/release/release_test.sh),
# the release root's cache and locks (tests/release/release_root_test.sh)
# and the reproducibility check's report (tests/release/compare_test.sh).
#
# Usage: tools/test-release.sh [--built]
#   --built: tests the release already in dist/ (tools/test.sh builds it in
#   a step of its own)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case "${1:-}" in
  '') "$root/tools/release.sh" ;;
  --built) [ -f "$root/dist/SHA256SUMS" ] || { echo "test-release: dist/ holds no release (run tools/release.sh)" >&2; exit 1; } ;;
  *) echo "usage: $0 [--built]" >&2; exit 2 ;;
esac
echo "Testing the downloads in dist/"
bash "$root/tests/release/release_test.sh" "$root/dist"
echo "Testing the release root's cache and locks"
bash "$root/tests/release/release_root_test.sh"
echo "Testing the reproducibility check's report"
bash "$root/tests/release/compare_test.sh"
