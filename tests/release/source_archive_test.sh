#!/usr/bin/env bash
# The source archive in DIST as a distribution's packager starts from it: a
# brand-new Debian 12 root without git, the archive's own
# tools/install-deps.sh installing the release's build dependencies into it,
# the archive unpacked afresh, and tools/release.sh run there. Every download
# it makes has the bytes of DIST's (its SHA256SUMS lines are the same), but
# the source archive, which is that tree packed again: it holds the same
# entries, with the same modes, times and contents.
#
# The root with the packages is kept in build/source-archive-root while the
# archive's tools/install-deps.sh stays the same; the build always starts
# from a fresh unpack, with nothing built.
#
# Usage: tests/release/source_archive_test.sh DIST
# Needs root (debootstrap, chroot). Environment: OMP_NUM_THREADS caps the
# build's jobs, as nproc reads it.
set -euo pipefail

dist=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
source "$root/tools/lib/version.sh"
source "$root/tools/lib/debian-root.sh"
v=$plimbo_version
archive="$dist/plimbo-$v.tar.gz"
[ -f "$archive" ] && [ -f "$dist/SHA256SUMS" ] || fail "$dist holds no release (run tools/release.sh)"
[ "$(id -u)" -eq 0 ] || fail "making and entering a Debian root needs root"
"$root/tools/install-deps.sh" source-archive-test

cache="$root/build/source-archive-root"
base="$cache/bookworm"
system="$cache/with-build-dependencies"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The environment of a new root shell: nothing of this machine's but these.
clean_env=(env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
mkdir -p "$work/archive"
tar -xzf "$archive" -C "$work/archive"
tree="$work/archive/plimbo-$v"
[ -f "$tree/tools/install-deps.sh" ] || fail "the archive holds no plimbo-$v/tools/install-deps.sh"

# The groups tools/release.sh installs from a tree without git.
groups=(release windows web)
packages_key="$(sha256sum <"$tree/tools/install-deps.sh" | cut -d' ' -f1) ${groups[*]}"
if [ "$(cat "$system/.packages-for" 2>/dev/null)" != "$packages_key" ]; then
  step "a Debian 12 root with the build dependencies of the archive's tools/install-deps.sh ${groups[*]}"
  debian_root "$base" bookworm amd64
  rm -rf "$system"
  cp -a "$base" "$system.new"
  # Its apt reads what this machine's does from Debian (the updates and
  # security suites too, as on a new machine), so that both build with the
  # same packages.
  for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    if ! grep -oE 'https?://[^ ]+' "$sources" | grep -qvE '/debian(-security)?/?$'; then
      mkdir -p "$system.new$(dirname "$sources")"
      cp "$sources" "$system.new$sources"
    fi
  done
  cp "$tree/tools/install-deps.sh" "$system.new/root/install-deps.sh"
  for group in "${groups[@]}"; do
    in_debian_root "$system.new" "${clean_env[@]}" bash /root/install-deps.sh "$group" \
      >>"$cache/install.log" 2>&1 || fail "installing the $group group in the root failed; see $cache/install.log"
  done
  rm "$system.new/root/install-deps.sh"
  echo "$packages_key" >"$system.new/.packages-for"
  mv "$system.new" "$system"
else
  step "the Debian 12 root in $system already holds the archive's build dependencies"
fi

step "no git anywhere in the root"
in_debian_root "$system" sh -c '! command -v git && ! dpkg-query -W -f="\${Status}" git 2>/dev/null | grep -q "ok installed"' >/dev/null ||
  fail "the root holds git (a build dependency pulled it in?)"

step "the archive unpacked afresh into the root, and tools/release.sh run there"
build="$system/build"
rm -rf "$build"
mkdir -p "$build"
tar -xzf "$archive" -C "$build"
[ ! -e "$build/plimbo-$v/.git" ] || fail "the archive holds .git"
log="$cache/release.log"
started=$(date +%s)
in_debian_root "$system" "${clean_env[@]}" ${OMP_NUM_THREADS:+OMP_NUM_THREADS=$OMP_NUM_THREADS} \
  bash -c "cd /build/plimbo-$v && tools/release.sh" >"$log" 2>&1 ||
  fail "tools/release.sh from the unpacked archive failed; the end of $log: $(tail -n 20 "$log")"
echo "   tools/release.sh in the root took $(( $(date +%s) - started )) s (log: $log)"
built="$build/plimbo-$v/dist"
grep -q "No git checkout" "$log" || fail "the release in the root did not say it builds a tree without git"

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

rm -rf "$build"
echo "PASS"
