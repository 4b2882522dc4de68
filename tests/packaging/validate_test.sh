#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and the manual page pass their
# validators, and the metainfo's newest release is the project's version.
#
# Usage: validate_test.sh PACKAGING_DIR METAINFO VERSION
set -euo pipefail
packaging=$1
metainfo=$2
version=$3
echo "== desktop-file-validate"
desktop-file-validate "$packaging/plimbo.desktop"
grep -qx 'Categories=Game;ArcadeGame;' "$packaging/plimbo.desktop"
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$metainfo"
newest=$(grep -m1 -o '<release version="[^"]*" date="[^"]*"' "$metainfo" || true)
[[ $newest == "<release version=\"$version\" date=\"20"[0-9][0-9]-[01][0-9]-[0-3][0-9]\" ]] ||
  { echo "FAIL: the newest release in the metainfo is '$newest', not version $version" >&2; exit 1; }
echo "== man --warnings"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$packaging/plimbo.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: manual page warnings: $warnings" >&2; exit 1; }
echo "PASS"
