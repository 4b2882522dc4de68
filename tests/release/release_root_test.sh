#!/usr/bin/env bash
# The Debian 12 release root's cache and locks (tools/lib/release-root.sh),
# with debootstrap and chroot replaced by stand-ins that only record what
# they were asked and, where a case needs it, hold until it lets them go:
#   - two releases started together make the root once; the second waits
#     for the first and takes its root;
#   - the root is kept while what installs it is the same, and made anew
#     when tools/install-deps.sh or the mirror changes; it installs from
#     bookworm, bookworm-updates and the mirror's bookworm-security;
#   - a root that a build is using is not made anew under it: the new one
#     waits for the build's end;
#   - a build refuses a root made anew for other scripts after its own
#     was made;
#   - a remake stopped while it removes the old root leaves no root that
#     passes for up to date, even when what installs it changes back.
# Waits are for states (a file, a lock waiter in /proc/locks), never times.
#
# Usage: tests/release/release_root_test.sh
set -euo pipefail

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  rm -f "$work/hold"
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# A tree with the files the root's key is made of, so a case can change one.
root="$work/tree"
mkdir -p "$root/tools/lib"
cp "$project/tools/install-deps.sh" "$root/tools/"
cp "$project/tools/lib/release-root.sh" "$project/tools/lib/debian-root.sh" "$root/tools/lib/"
source "$root/tools/lib/debian-root.sh"
source "$root/tools/lib/release-root.sh"
export PLIMBO_RELEASE_ROOT="$work/cache"
mirror=http://mirror.example/debian

# The stand-ins. debian_root records each root it makes in $work/events and,
# while $work/hold exists, waits there; the install and the build record
# theirs, and the build also waits while $work/hold exists.
debian_root_mirror() { echo "$mirror"; }
hold() { while [ -e "$work/hold" ]; do sleep 0.05; done; }
debian_root() {
  echo "debootstrap $2" >>"$work/events"
  hold
  mkdir -p "$1/etc/apt/sources.list.d" "$1/etc/apt/apt.conf.d" "$1/root" "$1/usr/bin"
  echo "deb $mirror $2 main" >"$1/etc/apt/sources.list"
}
in_debian_root() { echo "install in $(basename "$1")" >>"$work/events"; }
in_debian_root_bound() {
  echo "build start" >>"$work/events"
  hold
  echo "build end" >>"$work/events"
}

# count WHAT: how many events start with WHAT.
count() {
  touch "$work/events"
  grep -c "^$1" "$work/events" || true
}
# wait_for_lock_waiter MADE: until a process waits for the root's lock, or
# (a maker that does not wait) a root more than MADE has been started.
wait_for_lock_waiter() {
  local inode
  inode=$(stat -c %i "$PLIMBO_RELEASE_ROOT/lock")
  until grep -Eq -- "-> FLOCK .*:$inode " /proc/locks; do
    [ "$(count debootstrap)" -le "$1" ] || return 0
    sleep 0.05
  done
}

step "two releases started together make the root once, and both take it"
touch "$work/hold"
make_release_root >"$work/first.log" 2>&1 & pids+=($!)
until [ "$(count debootstrap)" -ge 1 ]; do sleep 0.05; done
make_release_root >"$work/second.log" 2>&1 & pids+=($!)
wait_for_lock_waiter 1
rm "$work/hold"
wait "${pids[@]}" || fail "a make_release_root failed: $(cat "$work/first.log" "$work/second.log")"
pids=()
[ "$(count debootstrap)" -eq 1 ] || fail "the root was made $(count debootstrap) times: $(cat "$work/events")"
grep -q "up to date" "$work/second.log" || fail "the second release did not take the first one's root: $(cat "$work/second.log")"
[ "$(cat "$PLIMBO_RELEASE_ROOT/root$release_root_marker")" = "$(release_root_key)" ] ||
  fail "the root's marker does not hold its key"

step "the root installs from bookworm, bookworm-updates and the mirror's bookworm-security"
sources=$(cat "$PLIMBO_RELEASE_ROOT"/root/etc/apt/sources.list.d/*.sources)
[ ! -e "$PLIMBO_RELEASE_ROOT/root/etc/apt/sources.list" ] || fail "the root still has debootstrap's sources.list"
for want in "URIs: $mirror" "Suites: bookworm bookworm-updates" "URIs: $mirror-security" "Suites: bookworm-security"; do
  grep -qxF "$want" <<<"$sources" || fail "the root's sources lack '$want': $sources"
done

step "kept while what installs it is the same; made anew when tools/install-deps.sh or the mirror changes"
make_release_root >/dev/null
[ "$(count debootstrap)" -eq 1 ] || fail "an up-to-date root was made anew"
echo "# one more package" >>"$root/tools/install-deps.sh"
make_release_root >/dev/null
[ "$(count debootstrap)" -eq 2 ] || fail "a changed tools/install-deps.sh did not make the root anew"
mirror=http://other-mirror.example/debian
make_release_root >/dev/null
[ "$(count debootstrap)" -eq 3 ] || fail "another mirror did not make the root anew"
grep -qxF "URIs: $mirror-security" "$PLIMBO_RELEASE_ROOT"/root/etc/apt/sources.list.d/*.sources ||
  fail "the new root does not install from the new mirror"

step "a root in use by a build is made anew only after the build's end"
touch "$work/hold"
release_root_build "$work/tree" true & pids+=($!)
until [ "$(count "build start")" -ge 1 ]; do sleep 0.05; done
echo "# yet one more package" >>"$root/tools/install-deps.sh"
make_release_root >"$work/remake.log" 2>&1 & pids+=($!)
wait_for_lock_waiter 3
rm "$work/hold"
wait "${pids[@]}" || fail "the build or the remake failed: $(cat "$work/remake.log")"
pids=()
[ "$(tail -n 3 "$work/events" | paste -sd, -)" = "build end,debootstrap bookworm,install in root.new" ] ||
  fail "the root was made anew while the build used it: $(cat "$work/events")"

step "a build refuses a root made anew for other scripts after its own was made"
make_release_root >/dev/null
cp "$root/tools/install-deps.sh" "$work/install-deps.sh.ours"
echo "# another tree's package" >>"$root/tools/install-deps.sh"
make_release_root >/dev/null
cp "$work/install-deps.sh.ours" "$root/tools/install-deps.sh"
builds=$(count "build start")
! release_root_build "$work/tree" true 2>"$work/refused.log" || fail "the build took a root made for other scripts"
[ "$(count "build start")" -eq "$builds" ] || fail "the build ran in a root made for other scripts"
grep -q "made anew for other scripts" "$work/refused.log" || fail "the refusal does not say why: $(cat "$work/refused.log")"

step "a remake stopped while it removes the old root leaves no root that passes for up to date"
make_release_root >/dev/null
cp "$root/tools/install-deps.sh" "$work/install-deps.sh.kept"
echo "# a package tried and taken out again" >>"$root/tools/install-deps.sh"
# In the remake, rm stands in for the old root's removal cut short (a
# release stopped with Ctrl-C then): the root loses its programs, and the
# remake dies there.
(
  cut_removal_of="$PLIMBO_RELEASE_ROOT/root"
  rm() {
    local argument
    for argument in "$@"; do
      if [ "$argument" = "$cut_removal_of" ]; then
        command rm -rf "$cut_removal_of/usr"
        exit 1
      fi
    done
    command rm "$@"
  }
  make_release_root
) >"$work/cut.log" 2>&1 & pids+=($!)
! wait "${pids[@]}" || fail "the stand-in did not stop the remake: $(cat "$work/cut.log")"
pids=()
cp "$work/install-deps.sh.kept" "$root/tools/install-deps.sh"
make_release_root >"$work/after-cut.log" 2>&1
! grep -q "up to date" "$work/after-cut.log" || fail "a root half removed was taken as up to date"
[ -d "$PLIMBO_RELEASE_ROOT/root/usr/bin" ] || fail "the root made after the cut has no /usr/bin"
echo "PASS"
