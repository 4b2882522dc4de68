#!/usr/bin/env bash
# Packs a folder into a zip whose bytes depend only on the files' names and
# contents: the entries in byte order of their names, every entry dated
# SOURCE_DATE_EPOCH (in UTC, as zip stores local time), folders and
# programs 0755 and other files 0644 whatever the umask left, and no extra
# fields with owners or further times.
#
# Usage: tools/lib/reproducible-zip.sh OUTPUT.zip FOLDER
# Environment: SOURCE_DATE_EPOCH (default: tools/lib/source-date.sh's, the
#   time of the last commit or of the source archive's commit)
set -euo pipefail

fail() { echo "reproducible-zip: $*" >&2; exit 1; }

[ $# -eq 2 ] || fail "usage: $0 OUTPUT.zip FOLDER"
output=$1
folder=$2
[ -d "$folder" ] || fail "$folder is not a folder"
command -v zip >/dev/null || fail "zip is missing (Debian package zip)"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/lib/source-date.sh"
source_date_epoch

# The modes and times are set on a copy, so the folder itself stays as it was.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -R "$folder/." "$copy/"
find "$copy" -type d -exec chmod 0755 {} +
find "$copy" -type f -perm -u+x -exec chmod 0755 {} +
find "$copy" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$copy" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

case "$output" in
  /*) ;;
  *) output="$PWD/$output" ;;
esac
rm -f "$output"
(cd "$copy" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
  TZ=UTC zip -q -X -9 --names-stdin "$output")
