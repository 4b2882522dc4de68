#!/usr/bin/env bash
# Checks that the release is reproducible: builds it twice with
# tools/release.sh, from two fresh clones of this commit at paths of
# different lengths, under umask 0022 and 0002, with 8 and 4 compile jobs
# (the second on four CPUs), the second starting at least a minute after the
# first, and compares the two SHA256SUMS. On a difference it names each
# artefact that differs and the members inside it (the files of a .deb's
# tars, of a zip, of the portable Linux archives, of the source archive),
# and shows diffoscope's report when diffoscope is installed. Each clone
# makes its own Debian 11 build root for the portable Linux archives
# (tools/build-linux-portable.sh), so the two share no build of those either.
#
# Usage: tools/check-reproducible.sh               both builds, then the comparison
#        tools/check-reproducible.sh --compare A B  only the comparison of two dist folders
# Environment: PLIMBO_REPRODUCIBLE_WORK, where the clones go (default
#   build/reproducible; each needs a few GB)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fail() { echo "check-reproducible: $*" >&2; exit 1; }

# unpack FILE FOLDER: FILE's members into FOLDER, with a listing of their
# names, modes and times beside them (.listing); the tars inside a .deb are
# unpacked in turn.
unpack() {
  local file=$1 folder=$2 member
  mkdir -p "$folder"
  case "$file" in
    *.deb)
      (cd "$folder" && ar x "$file")
      ar tv "$file" >"$folder/.listing"
      for member in "$folder"/*.tar*; do
        unpack "$member" "$member.unpacked"
        rm "$member"
      done
      ;;
    *.zip)
      TZ=UTC zipinfo -l "$file" | sed '1d' >"$folder/.listing"
      unzip -q -d "$folder/files" "$file"
      ;;
    *.tar|*.tar.*)
      case "$file" in
        *.gz) od -A d -t x1 -N 10 "$file" >"$folder/.gzip-header" ;;
      esac
      tar --full-time -tvf "$file" >"$folder/.listing"
      mkdir "$folder/files"
      tar -xf "$file" -C "$folder/files"
      ;;
    *) cp "$file" "$folder/file" ;;
  esac
}

# compare A B: 0 when the two dist folders' SHA256SUMS are the same, else
# names what differs and returns 1.
compare() {
  local a=$1 b=$2 name
  [ -f "$a/SHA256SUMS" ] || fail "$a/SHA256SUMS is missing"
  [ -f "$b/SHA256SUMS" ] || fail "$b/SHA256SUMS is missing"
  if cmp -s "$a/SHA256SUMS" "$b/SHA256SUMS"; then
    echo "The two releases are identical:"
    sed 's/^/  /' "$a/SHA256SUMS"
    return 0
  fi
  echo "The two releases differ:"
  { diff "$a/SHA256SUMS" "$b/SHA256SUMS" || true; } | sed -n 's/^[<>] /  /p'
  local scratch
  scratch=$(mktemp -d)
  for name in $(awk '{ print $2 }' "$a/SHA256SUMS" "$b/SHA256SUMS" | LC_ALL=C sort -u); do
    if [ ! -f "$a/$name" ] || [ ! -f "$b/$name" ]; then
      echo "$name: only in one of the releases"
      continue
    fi
    cmp -s "$a/$name" "$b/$name" && continue
    echo "$name differs; its members that differ:"
    unpack "$(realpath "$a/$name")" "$scratch/$name/a"
    unpack "$(realpath "$b/$name")" "$scratch/$name/b"
    # The listings in full; of the members, their names and the first of
    # their differing lines (one line of a minified script can be huge).
    (cd "$scratch/$name" && diff -rq a b | sed 's/^/    /') || true
    (cd "$scratch/$name" && find a -name '.listing' -o -name '.gzip-header' | while read -r listing; do
      diff "$listing" "b/${listing#a/}" | head -40 | cut -c1-300 | sed "s|^|    ${listing#a/}: |" || true
    done)
    if command -v diffoscope >/dev/null; then
      echo "  diffoscope:"
      diffoscope --no-progress --text - "$a/$name" "$b/$name" | head -200 | sed 's/^/    /' || true
    fi
  done
  rm -rf "$scratch"
  return 1
}

if [ "${1:-}" = --compare ]; then
  [ $# -eq 3 ] || fail "usage: $0 --compare DIST_A DIST_B"
  for tool in ar tar unzip zipinfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages binutils, tar, unzip)"
  done
  compare "$2" "$3"
  exit
fi
[ $# -eq 0 ] || fail "usage: $0 [--compare DIST_A DIST_B]"

for tool in git taskset; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages git, util-linux)"
done
[ "$(nproc)" -ge 5 ] || fail "the two builds need different job counts: this machine has $(nproc) CPUs, 5 are needed"
commit=$(git -C "$root" rev-parse --verify HEAD) || fail "$root is no git checkout with a commit"
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  echo "Note: uncommitted changes in $root are not in the clones; they build commit ${commit:0:7}"
work=${PLIMBO_REPRODUCIBLE_WORK:-$root/build/reproducible}

# Each clone starts afresh: nothing built is shared between the two.
first="$work/a"
second="$work/second-clone-at-a-longer-path/b"
rm -rf "$work"
for clone in "$first" "$second"; do
  echo "Cloning commit ${commit:0:7} into $clone"
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-checkout "$root" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
done

# Each build takes its time from the commit, as a caller's would, and its
# job count from the CPUs it may use.
unset SOURCE_DATE_EPOCH PLIMBO_JOBS
started=$(date +%s)
echo "First release build: umask 0022, on any CPU ($(( $(nproc) < 8 ? $(nproc) : 8 )) jobs), in $first (log: $work/first.log)"
(cd "$first" && umask 0022 && tools/release.sh) >"$work/first.log" 2>&1 ||
  fail "the first build failed; see $work/first.log"
wait_until=$((started + 60))
while [ "$(date +%s)" -lt "$wait_until" ]; do sleep 5; done
echo "Second release build: umask 0002, CPUs 0-3 (4 jobs), in $second (log: $work/second.log)"
(cd "$second" && umask 0002 && taskset -c 0-3 tools/release.sh) >"$work/second.log" 2>&1 ||
  fail "the second build failed; see $work/second.log"
echo "The builds took $(( $(date +%s) - started )) s in all"

compare "$first/dist" "$second/dist"
