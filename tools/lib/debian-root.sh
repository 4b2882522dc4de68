# Minimal Debian systems for the builds and tests that need another system
# than this machine's: an older release to build against, or a clean one to
# install a download into. Sourced, not run.
#
#   debian_root DIR SUITE ARCH [PACKAGE...]
#       Makes DIR a minbase root of SUITE (bullseye, bookworm, trixie,
#       testing) for ARCH (amd64, arm64, i386), holding PACKAGEs too, with
#       debootstrap from the same mirror this machine's apt uses. DIR is left
#       as it is when it already holds a root made with the same arguments;
#       otherwise it is made anew. A foreign ARCH runs its second stage
#       under qemu-user-static when the kernel hands that CPU's programs to
#       QEMU (binfmt_misc); without that the root stays unpacked only (its
#       packages' files in place, none configured), which is enough to run
#       a program in it under qemu-aarch64-static named on the command line.
#
#   in_debian_root DIR COMMAND [ARG...]
#   (and in_debian_root_bound, exec_in_debian_root, below)
#       Runs COMMAND chrooted into DIR, with /proc, /sys and /dev inside it
#       mounted in a mount namespace of its own, so that nothing stays
#       mounted when it ends, however it ends. Environment: what the caller
#       passes (use env -i ... for a clean one); PATH is set to a normal one.
#
# Both need root: debootstrap and chroot do.

# The mirror of this machine's first Debian source, else Debian's own.
debian_root_mirror() {
  local mirror
  mirror=$(grep -rhoE '^(deb |URIs:) *(\[[^]]*\] *)?https?://[^ ]+/debian/?( |$)' \
    /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null |
    grep -oE 'https?://[^ ]+' | head -n 1 || true)
  echo "${mirror:-http://deb.debian.org/debian}"
}

debian_root() {
  local dir=$1 suite=$2 arch=$3
  shift 3
  local include wanted
  include=$(printf '%s\n' "$@" | sort -u | paste -sd, -)
  wanted="$suite $arch ${include:-}"
  # A root left unpacked only (see above) is made anew once it can be
  # configured.
  local unpacked_only=
  if [ "$arch" = arm64 ] && [ "$(dpkg --print-architecture)" != arm64 ] &&
     ! grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-aarch64; then
    unpacked_only=yes
    wanted+=" (unpacked only)"
  fi
  if [ -f "$dir/.debian-root" ] && [ "$(cat "$dir/.debian-root")" = "$wanted" ]; then
    return 0
  fi
  command -v debootstrap >/dev/null || {
    echo "debian_root: debootstrap is missing (Debian package debootstrap)" >&2
    return 1
  }
  local options=(--variant=minbase --arch="$arch")
  [ -z "$include" ] || options+=(--include="$include")
  local qemu=
  if [ "$arch" = arm64 ] && [ "$(dpkg --print-architecture)" != arm64 ]; then
    # Another CPU: unpack first, then run the second stage under QEMU.
    qemu="qemu-aarch64-static"
    command -v "$qemu" >/dev/null || {
      echo "debian_root: $qemu is missing (Debian package qemu-user-static)" >&2
      return 1
    }
    options+=(--foreign)
  fi
  rm -rf "$dir" "$dir.new"
  mkdir -p "$(dirname "$dir")"
  # The packages downloaded stay beside the root, for a second try after a
  # failed download and for the root made anew with a package more. (One
  # folder per root: two roots made at the same time never share one.)
  local cache
  cache="$(cd "$(dirname "$dir")" && pwd)/$(basename "$dir").debs"
  mkdir -p "$cache"
  options+=(--cache-dir="$cache")
  # debootstrap downloads with wget, which waits 15 minutes on a stalled
  # connection before it tries again; a mirror that stalls now and then
  # costs a few seconds instead.
  local wgetrc="$cache/wgetrc"
  printf 'read_timeout = 30\ntries = 5\nretry_connrefused = on\n' >"$wgetrc"
  local log="$dir.debootstrap.log"
  echo "Making a $suite $arch root in $dir (debootstrap; log in $log)"
  # A package the mirror did not give, even after wget's tries ("Couldn't
  # download packages"), is fetched once more in a second try, which takes
  # the packages already downloaded from the cache.
  local try
  for try in 1 2; do
    WGETRC="$wgetrc" debootstrap "${options[@]}" "$suite" "$dir.new" "$(debian_root_mirror)" >"$log" 2>&1 && break
    if [ "$try" -eq 2 ]; then
      echo "debian_root: debootstrap of $suite $arch failed twice; the end of $log:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    cp "$log" "$log.1"
    echo "  debootstrap of $suite $arch failed (its log in $log.1); trying once more"
    rm -rf "$dir.new"
  done
  if [ -n "$qemu" ]; then
    cp "$(command -v "$qemu")" "$dir.new/usr/bin/"
  fi
  if [ -n "$unpacked_only" ]; then
    echo "  no binfmt_misc entry for arm64 programs: the root stays unpacked, unconfigured" >>"$log"
  elif [ -n "$qemu" ]; then
    if ! in_debian_root "$dir.new" /debootstrap/debootstrap --second-stage >>"$log" 2>&1; then
      echo "debian_root: the second stage of $suite $arch failed; the end of $log:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
  fi
  # A root is thrown away, never recovered after a crash: its dpkg need not
  # wait for each file to reach the disk.
  echo force-unsafe-io >"$dir.new/etc/dpkg/dpkg.cfg.d/unsafe-io"
  # The root answers name look-ups as this machine does, for apt inside it.
  cp /etc/resolv.conf "$dir.new/etc/resolv.conf" 2>/dev/null || true
  echo "$wanted" >"$dir.new/.debian-root"
  mv "$dir.new" "$dir"
}

# The command that enters a root: $1 the root, $2 and $3 a host folder and
# where it shows inside (both empty for none), then the command.
_debian_root_enter='
  dir=$1 bound=$2 inside=$3; shift 3
  # The root is made a mount point of its own, so that inside it "/" is
  # one, as on a machine: a root can then enter a root in turn (unshare
  # makes "/" private, and refuses to when it is no mount point).
  mount --bind "$dir" "$dir" &&
  mount -t proc proc "$dir/proc" &&
  mount --rbind /sys "$dir/sys" &&
  mount --rbind /dev "$dir/dev" || exit 1
  if [ -n "$bound" ]; then
    mkdir -p "$dir$inside" && mount --bind "$bound" "$dir$inside" || exit 1
  fi
  exec chroot "$dir" /usr/bin/env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
'

in_debian_root() {
  local dir=$1
  shift
  unshare --mount --propagation private -- /bin/sh -c "$_debian_root_enter" in_debian_root "$dir" "" "" "$@"
}

# in_debian_root_bound DIR HOST_FOLDER INSIDE COMMAND [ARG...]: as
# in_debian_root, with HOST_FOLDER shown at INSIDE within the root (a bind
# mount in the same private namespace), for a build that reads and writes a
# clone outside the root.
in_debian_root_bound() {
  local dir=$1 bound=$2 inside=$3
  shift 3
  unshare --mount --propagation private -- /bin/sh -c "$_debian_root_enter" in_debian_root "$dir" "$bound" "$inside" "$@"
}

# exec_in_debian_root DIR COMMAND [ARG...]: as in_debian_root, but in place
# of the calling shell, so that COMMAND keeps its process id: a signal sent
# to it reaches COMMAND, and its exit status is COMMAND's.
exec_in_debian_root() {
  local dir=$1
  shift
  exec unshare --mount --propagation private -- /bin/sh -c "$_debian_root_enter" in_debian_root "$dir" "" "" "$@"
}
