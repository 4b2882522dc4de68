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
#       under qemu-user-static.
#
#   in_debian_root DIR COMMAND [ARG...]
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
    qemu=qemu-aarch64-static
    command -v "$qemu" >/dev/null || {
      echo "debian_root: $qemu is missing (Debian package qemu-user-static)" >&2
      return 1
    }
    options+=(--foreign)
  fi
  rm -rf "$dir" "$dir.new"
  mkdir -p "$(dirname "$dir")"
  local log="$dir.debootstrap.log"
  echo "Making a $suite $arch root in $dir (debootstrap; log in $log)"
  if ! debootstrap "${options[@]}" "$suite" "$dir.new" "$(debian_root_mirror)" >"$log" 2>&1; then
    echo "debian_root: debootstrap of $suite $arch failed; the end of $log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  if [ -n "$qemu" ]; then
    cp "$(command -v "$qemu")" "$dir.new/usr/bin/"
    if ! in_debian_root "$dir.new" /debootstrap/debootstrap --second-stage >>"$log" 2>&1; then
      echo "debian_root: the second stage of $suite $arch failed; the end of $log:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
  fi
  # The root answers name look-ups as this machine does, for apt inside it.
  cp /etc/resolv.conf "$dir.new/etc/resolv.conf" 2>/dev/null || true
  echo "$wanted" >"$dir.new/.debian-root"
  mv "$dir.new" "$dir"
}

in_debian_root() {
  local dir=$1
  shift
  unshare --mount --propagation private -- /bin/sh -c '
    dir=$1; shift
    mount -t proc proc "$dir/proc" &&
    mount --rbind /sys "$dir/sys" &&
    mount --rbind /dev "$dir/dev" &&
    exec chroot "$dir" /usr/bin/env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' in_debian_root "$dir" "$@"
}
