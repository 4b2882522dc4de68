#!/usr/bin/env bash
# The source archive as a distribution's packager starts from it: the
# archive unpacked afresh, and its own tools/release.sh run from there, which
# builds it in its Debian 12 release root (tools/lib/release-root.sh, made
# by the archive's tools/install-deps.sh, without git). Every download it
# makes has the bytes of the release's (its SHA256SUMS lines are the same),
# the build record too, but the source archive, which is that tree packed
# again: it holds the same entries, with the same modes, times and contents.
#
# The release root is this checkout's, build/release-root: the archive's
# scripts are this commit's, so both releases want the same root, which is
# made once (the first to need it makes it, the other waits) and then used
# by both at the same time. The archive's build always starts from a fresh
# unpack, with nothing built.
#
# Usage: tests/release/source_archive_test.sh build
#        tests/release/source_archive_test.sh compare DIST
#   build: packs this checkout's commit as tools/release.sh packs it and
#   builds the release from that archive, into build/source-archive-root;
#   it needs no dist/, so it runs beside the other builds. compare: checks
#   that DIST's source archive is that same archive and compares the two
#   releases.
# Needs root (debootstrap, chroot). Environment: PLIMBO_JOBS or
# OMP_NUM_THREADS caps the build's jobs, as nproc reads the latter.
set -euo pipefail

mode=${1:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
source "$root/tools/lib/version.sh"
source "$root/tools/lib/debian-root.sh"
source "$root/tools/lib/release-root.sh"
v=$plimbo_version
cache="$root/build/source-archive-root"
built="$cache/dist"
archive="$cache/plimbo-$v.tar.gz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archive"

build_from_archive() {
  [ "$(id -u)" -eq 0 ] || fail "making and entering a Debian root needs root"
  "$root/tools/install-deps.sh" source-archive-test git
  mkdir -p "$cache"
  # The roots this test made for itself before it shared the release's.
  rm -rf "$cache/bookworm" "$cache/bookworm.debs" "$cache/with-build-dependencies"
  step "this commit packed as tools/release.sh packs it"
  # git archive dates every entry by the commit; gzip -n leaves out its own time.
  git -C "$root" archive --format=tar --prefix="plimbo-$v/" HEAD | gzip -9 -n >"$archive"

  step "the archive unpacked afresh, and its tools/release.sh run there"
  local unpacked="$cache/unpacked"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  tar -xzf "$archive" -C "$unpacked"
  local tree="$unpacked/plimbo-$v"
  [ -f "$tree/tools/release.sh" ] || fail "the archive holds no plimbo-$v/tools/release.sh"
  [ ! -e "$tree/.git" ] || fail "the archive holds .git"
  local log="$cache/release.log" started
  started=$(date +%s)
  # A new root shell's environment, with nothing of this one's (no date, no
  # signing key) but the jobs, the machine's certificates and the shared
  # release root.
  env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${OMP_NUM_THREADS:+OMP_NUM_THREADS=$OMP_NUM_THREADS} ${PLIMBO_JOBS:+PLIMBO_JOBS=$PLIMBO_JOBS} \
    ${SSL_CERT_FILE:+SSL_CERT_FILE=$SSL_CERT_FILE} PLIMBO_RELEASE_ROOT="$(release_root_dir)" \
    "$tree/tools/release.sh" >"$log" 2>&1 ||
    fail "tools/release.sh from the unpacked archive failed; the end of $log: $(tail -n 20 "$log")"
  echo "   tools/release.sh from the archive took $(( $(date +%s) - started )) s (log: $log)"
  grep -q "No git checkout" "$log" || fail "the release from the archive did not say it builds a tree without git"
  grep -q "Building the downloads in the Debian 12 root $(release_root_dir)/root" "$log" ||
    fail "the release from the archive was not built in the shared root $(release_root_dir)/root"

  step "no git anywhere in the root it was built in"
  in_debian_root "$(release_root_dir)/root" sh -c '! command -v git && ! dpkg-query -W -f="\${Status}" git 2>/dev/null | grep -q "ok installed"' >/dev/null ||
    fail "the root holds git (a build dependency pulled it in?)"
  rm -rf "$built"
  mv "$tree/dist" "$built"
  rm -rf "$unpacked"
}

compare_with() {
  dist=$(realpath "$1")
  [ -f "$dist/plimbo-$v.tar.gz" ] && [ -f "$dist/SHA256SUMS" ] || fail "$dist holds no release (run tools/release.sh)"
  [ -f "$built/SHA256SUMS" ] || fail "$built holds no release from the archive (run $0 build first)"
  step "the release's source archive is the one the root built from"
  cmp "$dist/plimbo-$v.tar.gz" "$archive" || fail "$dist's source archive is not the archive of this commit"
  tar -xzf "$archive" -C "$work/archive"

  step "every download but the source archive has the bytes of $dist's"
  others() { grep -v "  plimbo-$v\.tar\.gz\$" "$1"; }
  diff <(others "$dist/SHA256SUMS") <(others "$built/SHA256SUMS") >&2 ||
    fail "SHA256SUMS differ from $dist's (above: < the clone's, > the archive's build)"
  grep -q "  plimbo-$v\.tar\.gz\$" "$built/SHA256SUMS" || fail "the archive's release lists no source archive"

  step "its source archive holds the entries of the one it was built from: names, order, modes, owners, times, contents"
  # tar's listing: mode, owner/group, date, time, name.
  listing() { tar -tvzf "$1" | awk '{ print $1, $2, $4, $5, $6 }'; }
  diff <(listing "$archive") <(listing "$built/plimbo-$v.tar.gz") >&2 ||
    fail "the source archives' listings differ (above: < the clone's, > the archive's build)"
  mkdir -p "$work/repacked"
  tar -xzf "$built/plimbo-$v.tar.gz" -C "$work/repacked"
  diff -r "$work/archive" "$work/repacked" >&2 || fail "the source archives' files differ (above)"
  grep -Eq '^[0-9]+ [0-9a-f]{40}$' "$work/repacked/plimbo-$v/tools/lib/archive-stamp" ||
    fail "the repacked archive-stamp holds: $(cat "$work/repacked/plimbo-$v/tools/lib/archive-stamp")"
}

case "$mode" in
  build) build_from_archive; echo "PASS: the release from the archive is in $built" ;;
  compare) compare_with "${2:?usage: $0 compare DIST}"; echo "PASS" ;;
  *) fail "usage: $0 build | compare DIST" ;;
esac
