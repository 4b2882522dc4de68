#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and the manual page pass their
# validators.
set -euo pipefail
packaging=$1
echo "== desktop-file-validate"
desktop-file-validate "$packaging/plimbo.desktop"
grep -qx 'Categories=Game;ArcadeGame;' "$packaging/plimbo.desktop"
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$packaging/org.plimbo.Plimbo.metainfo.xml"
echo "== man --warnings"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$packaging/plimbo.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: manual page warnings: $warnings" >&2; exit 1; }
echo "PASS"
