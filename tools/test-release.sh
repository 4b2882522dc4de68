#!/usr/bin/env bash
# Builds every download into dist/ as a release is built (tools/release.sh,
# which reuses the Windows and web builds already made), then tests them
# (tests/release/release_test.sh) and the reproducibility check's report
# (tests/release/compare_test.sh).
#
# Usage: tools/test-release.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/tools/release.sh"
echo "Testing the downloads in dist/"
bash "$root/tests/release/release_test.sh" "$root/dist"
echo "Testing the reproducibility check's report"
bash "$root/tests/release/compare_test.sh"
