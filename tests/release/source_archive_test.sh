#!/usr/bin/env bash
# The source archive as a distribution's packager starts from it: a
# brand-new Debian 12 root without git, the archive's own
# tools/install-deps.sh installing the release's build dependencies into it,
# the archive unpacked afresh, and tools/release.sh run there. Every download
# it makes has the bytes of the release's (its SHA256SUMS lines are the same), but
# the source archive, which is that tree packed again: it holds the same
# entries, with the same modes, times and contents.
#
# The root with the packages is kept in build/source-archive-root while the
# archive's tools/install-deps.sh stays the same; the build always starts
# from a fresh unpack, with nothing built.
#
# Usage: tests/release/source_archive_test.sh build
#        tests/release/source_archive_test.sh compare DIST
#   build: packs this checkout's commit as tools/release.sh packs it and
#   builds the release from that archive in the root, into
#   build/source-archive-root; it needs no dist/, so it runs beside the
#   other builds. compare: checks that DIST's source archive is that same
#   archive and compares the two releases.
# Needs root (debootstrap, chroot). Environment: PLIMBO_JOBS or
# OMP_NUM_THREADS caps the build's jobs, as nproc reads the latter.
set -euo pipefail

mode=${1:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
source "$root/tools/lib/version.sh"
source "$root/tools/lib/debian-root.sh"
v=$plimbo_version
cache="$root/build/source-archive-root"
base="$cache/bookworm"
system="$cache/with-build-dependencies"
built="$cache/dist"
archive="$cache/plimbo-$v.tar.gz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archive"

build_from_archive() {
  [ "$(id -u)" -eq 0 ] || fail "making and entering a Debian root needs root"
  "$root/tools/install-deps.sh" source-archive-test git
  mkdir -p "$cache"
  step "this commit packed as tools/release.sh packs it"
  # git archive dates every entry by the commit; gzip -n leaves out its own time.
  git -C "$root" archive --format=tar --prefix="plimbo-$v/" HEAD | gzip -9 -n >"$archive"
  # The environment of a new root shell: nothing of this machine's but these.
  clean_env=(env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  mkdir -p "$work/archive"
  tar -xzf "$archive" -C "$work/archive"
  tree="$work/archive/plimbo-$v"
  [ -f "$tree/tools/install-deps.sh" ] || fail "the archive holds no plimbo-$v/tools/install-deps.sh"

  # The groups tools/release.sh installs from a tree without git.
  groups=(release windows web linux-portable)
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
      # (grep reads all its input, where grep -q would stop at its match and
      # could fail the writer with SIGPIPE under pipefail.)
      if ! grep -oE 'https?://[^ ]+' "$sources" | grep -vE '/debian(-security)?/?$' >/dev/null; then
        mkdir -p "$system.new$(dirname "$sources")"
        cp "$sources" "$system.new$sources"
      fi
    done
    cp "$tree/tools/install-deps.sh" "$system.new/root/install-deps.sh"
    in_debian_root "$system.new" "${clean_env[@]}" bash /root/install-deps.sh "${groups[@]}" \
      >"$cache/install.log" 2>&1 || fail "installing ${groups[*]} in the root failed; see $cache/install.log"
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
  # The web build installs the Closure Compiler with npm, which must trust
  # what this machine trusts (a network may re-sign its TLS): the machine's
  # certificate bundle, at a path of its own, since the root's own
  # ca-certificates rewrites /etc/ssl/certs.
  local bundle=${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt} trust=()
  if [ -f "$bundle" ]; then
    mkdir -p "$system/usr/local/share/plimbo-test"
    cp "$bundle" "$system/usr/local/share/plimbo-test/machine-ca.crt"
    trust=(NODE_EXTRA_CA_CERTS=/usr/local/share/plimbo-test/machine-ca.crt
           SSL_CERT_FILE=/usr/local/share/plimbo-test/machine-ca.crt)
  fi
  in_debian_root "$system" "${clean_env[@]}" "${trust[@]}" ${OMP_NUM_THREADS:+OMP_NUM_THREADS=$OMP_NUM_THREADS} ${PLIMBO_JOBS:+PLIMBO_JOBS=$PLIMBO_JOBS} \
    bash -c "cd /build/plimbo-$v && tools/release.sh" >"$log" 2>&1 ||
    fail "tools/release.sh from the unpacked archive failed; the end of $log: $(tail -n 20 "$log")"
  echo "   tools/release.sh in the root took $(( $(date +%s) - started )) s (log: $log)"
  grep -q "No git checkout" "$log" || fail "the release in the root did not say it builds a tree without git"
  rm -rf "$built"
  mv "$build/plimbo-$v/dist" "$built"
  rm -rf "$build"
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
