#!/usr/bin/env bash
# What a portable Linux download holds, unpacked into a folder whose path
# has a space in it:
#   - one folder plimbo-VERSION with exactly the files a player needs;
#   - every ELF for the archive's CPU, needing only the bundle's own
#     libraries or the C library's (libc, libm, libdl, libpthread, librt,
#     the loader) and libgcc_s, and no glibc symbol version above 2.31;
#   - the program finding lib/ through its $ORIGIN run path;
#   - install-menu-entry.sh adding a valid menu entry to the account's own
#     ~/.local/share/applications that starts this folder's launcher, and
#     --remove taking it out.
#
# Usage: contents_test.sh ARCHIVE x86_64|arm64 VERSION
set -euo pipefail
archive=$(realpath "$1")
arch=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL ($(basename "$archive")): $*" >&2; exit 1; }

case "$arch" in
  x86_64) machine="Advanced Micro Devices X86-64" ;;
  arm64) machine="AArch64" ;;
  *) fail "unknown architecture $arch" ;;
esac
glibc_floor=2.31
bundled=(libSDL2-2.0.so.0 libSDL2_image-2.0.so.0 libSDL2_mixer-2.0.so.0 libSDL2_gfx.so.0)
# (A loop, not a pipe into grep -q: under pipefail a grep that stops at the
# first match can fail the writer with SIGPIPE, and the pipe with it.)
is_bundled() {
  local library
  for library in "${bundled[@]}"; do
    [ "$library" != "$1" ] || return 0
  done
  return 1
}
allowed='^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2|ld-linux-aarch64\.so\.1)$'

unpacked="$work/games folder"
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked"
echo "== the folder"
expected="plimbo-$version
plimbo-$version/LICENSE
plimbo-$version/README.txt
plimbo-$version/install-menu-entry.sh
plimbo-$version/jungle.png
plimbo-$version/lib
$(printf "plimbo-$version/lib/%s\n" "${bundled[@]}" | LC_ALL=C sort)
plimbo-$version/licenses
plimbo-$version/licenses/SDL2.txt
plimbo-$version/licenses/SDL2_gfx.txt
plimbo-$version/licenses/SDL2_image.txt
plimbo-$version/licenses/SDL2_mixer.txt
plimbo-$version/licenses/zlib.txt
plimbo-$version/monkey.wav
plimbo-$version/plimbo
plimbo-$version/plimbo.bin
plimbo-$version/plimbo.desktop
plimbo-$version/plimbo.png
plimbo-$version/soda_plimbor.png"
actual=$(cd "$unpacked" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
  fail "the folder's files differ from the expected ones:
$(diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") || true)"
folder="$unpacked/plimbo-$version"
for program in plimbo plimbo.bin install-menu-entry.sh; do
  [ -x "$folder/$program" ] || fail "$program is not executable"
done
grep -q '^exec "$here/plimbo.bin" "$@"$' "$folder/plimbo" || fail "the launcher does not exec the program"
echo "the $(echo "$actual" | wc -l) entries expected, launchers executable"

echo "== the ELF files"
highest=0.0
while IFS= read -r elf; do
  name=${elf#"$folder/"}
  header=$(readelf -h "$elf")
  grep -q "Machine: *$machine" <<<"$header" || fail "$name is not for $machine"
  while read -r needed; do
    is_bundled "$needed" || [[ "$needed" =~ $allowed ]] ||
      fail "$name needs $needed, which neither the folder nor the allowed system list holds"
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  while read -r glibc; do
    if [ "$(printf '%s\n%s\n' "$glibc" "$highest" | sort -V | tail -n 1)" = "$glibc" ]; then highest=$glibc; fi
  done < <(readelf -V "$elf" | grep -o 'Name: GLIBC_[0-9.]*' | sed 's/.*GLIBC_//' | sort -u)
  echo "  $name: needs $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd' ' -)"
done < <(find "$folder" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' sh {} \; -print | LC_ALL=C sort)
echo "highest GLIBC_ version needed: $highest (floor $glibc_floor)"
[ "$(printf '%s\n%s\n' "$highest" "$glibc_floor" | sort -V | tail -n 1)" = "$glibc_floor" ] ||
  fail "a file needs GLIBC_$highest, above $glibc_floor"
runpath=$(readelf -d "$folder/plimbo.bin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/lib' ] || fail "the program's run path is '$runpath', not \$ORIGIN/lib"

echo "== the menu entry for this account"
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="" "$folder/install-menu-entry.sh"
entry="$home/.local/share/applications/plimbo.desktop"
[ -f "$entry" ] || fail "install-menu-entry.sh wrote no $entry"
grep -qx "Exec=\"$folder/plimbo\"" "$entry" || fail "the entry does not start $folder/plimbo: $(grep ^Exec= "$entry")"
grep -qx "Icon=$folder/plimbo.png" "$entry" || fail "the entry's icon is not $folder/plimbo.png"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (Debian package desktop-file-utils)"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
# The Exec line, split as a desktop starts it, names the launcher itself.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "set -- $exec_line"
[ "$#" -eq 1 ] && [ "$1" = "$folder/plimbo" ] || fail "the Exec line splits into $# words: $exec_line"
HOME="$home" XDG_DATA_HOME="" "$folder/install-menu-entry.sh" --remove
[ ! -e "$entry" ] || fail "--remove left $entry"
echo "added, valid, starting $folder/plimbo; removed again"
echo "PASS ($(basename "$archive"))"
