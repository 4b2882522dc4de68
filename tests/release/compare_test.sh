#!/usr/bin/env bash
# tools/check-reproducible.sh --compare on two small releases: the same
# release is reported identical, and a release that differs in one file of
# a .deb, a zip or a source archive, or in a zip entry's time alone, is
# reported with that artefact and that member named, and nothing else.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SOURCE_DATE_EPOCH=1766059200

# make_release FOLDER: a release of a .deb, a zip and a source archive from
# the tree in FOLDER/tree, with its SHA256SUMS.
make_release() {
  local folder=$1
  mkdir -p "$folder/tree/deb/DEBIAN"
  printf 'Package: toy\nVersion: 1\nArchitecture: all\nMaintainer: Toy <toy@example.org>\nDescription: toy\n' \
    >"$folder/tree/deb/DEBIAN/control"
  find "$folder/tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zgzip --build "$folder/tree/deb" "$folder/toy.deb" >/dev/null
  "$root/tools/lib/reproducible-zip.sh" "$folder/toy.zip" "$folder/tree/zip"
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 -C "$folder/tree" -cf - src |
    gzip -n >"$folder/toy.tar.gz"
  (cd "$folder" && sha256sum toy.deb toy.tar.gz toy.zip >SHA256SUMS)
}

# Case name, and the one file of the tree that the second release changes.
cases=(
  "deb-member deb/usr/share/toy/b.txt"
  "zip-member zip/sub/b.txt"
  "source-member src/b.c"
)
seed() {
  local file
  mkdir -p "$1/tree/deb/usr/share/toy" "$1/tree/zip/sub" "$1/tree/src"
  for file in deb/usr/share/toy/a.txt deb/usr/share/toy/b.txt zip/a.txt zip/sub/b.txt src/a.c src/b.c; do
    echo "the same $file" >"$1/tree/$file"
  done
}

echo "== the same release twice: identical, status 0"
seed "$work/same-a" && make_release "$work/same-a"
seed "$work/same-b" && make_release "$work/same-b"
"$root/tools/check-reproducible.sh" --compare "$work/same-a/" "$work/same-b" >"$work/out" ||
  fail "identical releases were reported different: $(cat "$work/out")"
grep -q identical "$work/out" || fail "no word on identical releases: $(cat "$work/out")"

for entry in "${cases[@]}"; do
  read -r name file <<<"$entry"
  echo "== $name: one changed file is named, in its artefact, and status is 1"
  seed "$work/$name-a" && make_release "$work/$name-a"
  seed "$work/$name-b" && echo changed >"$work/$name-b/tree/$file" && make_release "$work/$name-b"
  status=0
  "$root/tools/check-reproducible.sh" --compare "$work/$name-a" "$work/$name-b" >"$work/out" || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status: $(cat "$work/out")"
  artefact="toy.${file%%/*}"
  [ "$artefact" = toy.src ] && artefact=toy.tar.gz
  grep -q "^$artefact differs" "$work/out" || fail "$name: $artefact is not named: $(cat "$work/out")"
  grep -q "$(basename "$file")" "$work/out" || fail "$name: $(basename "$file") is not named: $(cat "$work/out")"
  # (The last grep reads all its input: grep -q would stop at its match and
  # could fail the one before it with SIGPIPE under pipefail.)
  if grep "differs" "$work/out" | grep -v "^$artefact differs" >/dev/null; then
    fail "$name: more than $artefact is named: $(cat "$work/out")"
  fi
  grep -q "a.txt\|a\.c" "$work/out" && fail "$name: an unchanged member is named: $(cat "$work/out")"
done

echo "== zip-time: a zip whose entries differ only in their time names the listing"
seed "$work/time-a" && make_release "$work/time-a"
seed "$work/time-b" && make_release "$work/time-b"
SOURCE_DATE_EPOCH=1766062800 "$root/tools/lib/reproducible-zip.sh" "$work/time-b/toy.zip" "$work/time-b/tree/zip"
(cd "$work/time-b" && sha256sum toy.deb toy.tar.gz toy.zip >SHA256SUMS)
status=0
"$root/tools/check-reproducible.sh" --compare "$work/time-a" "$work/time-b" >"$work/out" || status=$?
[ "$status" -eq 1 ] || fail "zip-time: status $status: $(cat "$work/out")"
grep -q "^toy.zip differs" "$work/out" || fail "zip-time: toy.zip is not named: $(cat "$work/out")"
grep -q "\.listing" "$work/out" || fail "zip-time: the entries' listing is not shown: $(cat "$work/out")"
echo "PASS"
