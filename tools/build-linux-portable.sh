#!/usr/bin/env bash
# Builds the portable Linux downloads, one folder for any distribution with
# glibc 2.31 or newer: build/linux-portable/plimbo-VERSION-linux-x86_64.tar.gz
# and ...-linux-arm64.tar.gz (packaging/linux-portable says what they hold).
#
# They are built inside a Debian 11 root (tools/lib/debian-root.sh, kept in
# build/linux-portable/build-root while its package list stays the same) by
# Debian 11's own GCC 10 and CMake, against its own headers: so no program
# or library can need a newer glibc than its 2.31, and no compiler, header
# or library comes from two releases at once, as it could with a sysroot
# under this machine's newer compiler. arm64 is cross-built in the same
# root with Debian 11's aarch64 cross compiler, against the arm64 -dev
# packages installed beside the native ones. The SDL libraries come from
# the verified Debian 12 sources (tools/fetch-sdl-sources.sh), built with
# the steps the Windows and web builds share (tools/lib/sdl-libraries.sh).
#
# Usage: tools/build-linux-portable.sh [--suites]
#   --suites also builds the hands, balls and frame-loop suites in the root
#   and runs them there.
# Environment: SOURCE_DATE_EPOCH, the time of every entry in the archives
#   (default: the time of the last commit, or of the commit a source
#   archive was made from; tools/lib/source-date.sh); PLIMBO_JOBS
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
out="$root/build/linux-portable"
build_root="$out/build-root"
suites=${1:-}

fail() { echo "build-linux-portable: $*" >&2; exit 1; }
source "$root/tools/lib/version.sh"
arches=(x86_64 arm64)
# What this build makes is removed first, so that a build that stops part
# way leaves no earlier build's archive for a release to take.
for arch in "${arches[@]}"; do
  rm -rf "$out/$arch/stage" "$out/plimbo-$plimbo_version-linux-$arch.tar.gz"
done
[ "$(id -u)" -eq 0 ] || fail "making and entering the Debian 11 root needs root (debootstrap, chroot)"

echo "Checking the portable Linux build's dependencies"
"$root/tools/install-deps.sh" linux-portable
# git only for a checkout: an unpacked source archive carries its commit's date.
[ ! -e "$root/.git" ] || "$root/tools/install-deps.sh" git
source "$root/tools/lib/source-date.sh"
source_date_epoch
echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

source "$root/tools/lib/debian-root.sh"
# The compilers, and the headers of what SDL loads at run time: SDL reads
# each library's soname from its -dev package's link, and keeps no more of
# it than that name.
sdl_runtime_dev=(libx11-dev libxext-dev libxcursor-dev libxi-dev libxinerama-dev libxrandr-dev
                 libxss-dev libxfixes-dev libxxf86vm-dev libwayland-dev libxkbcommon-dev libegl-dev
                 libasound2-dev libpulse-dev)
debian_root "$build_root" bullseye amd64 g++ cmake make pkg-config file ca-certificates \
  g++-aarch64-linux-gnu googletest libgtest-dev wayland-protocols "${sdl_runtime_dev[@]}"

arm64_dev=("${sdl_runtime_dev[@]/%/:arm64}")
if [ "$(cat "$build_root/.arm64-dev" 2>/dev/null)" != "${arm64_dev[*]}" ]; then
  echo "Installing the arm64 -dev packages into the build root (multiarch)"
  in_debian_root "$build_root" /bin/sh -c 'dpkg --add-architecture arm64 && apt-get -o Acquire::Retries=5 -qq update &&
    DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Retries=5 -qq install -y --no-install-recommends "$@"' sh "${arm64_dev[@]}" \
    >"$out/build-root.arm64.log" 2>&1 || fail "installing the arm64 -dev packages failed; see $out/build-root.arm64.log"
  echo "${arm64_dev[*]}" >"$build_root/.arm64-dev"
fi
# The arm64 toolchain file names QEMU as the emulator of the programs it
# builds; the suites run only natively here, so the root has no QEMU of
# its own and this machine's is copied in.
cmp -s /usr/bin/qemu-aarch64-static "$build_root/usr/local/bin/qemu-aarch64-static" ||
  cp /usr/bin/qemu-aarch64-static "$build_root/usr/local/bin/"

# Both architectures side by side, each in a shell of its own in the root,
# with its log in build/linux-portable/ARCH.log.
pids=()
for arch in "${arches[@]}"; do
  suites_option=()
  [ "$arch" != x86_64 ] || [ "$suites" != --suites ] || suites_option=(--suites)
  echo "Building for Linux $arch in the root (log: $out/$arch.log)"
  in_debian_root_bound "$build_root" "$root" /plimbo env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root \
    LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" jobs="$jobs" \
    bash /plimbo/tools/lib/linux-portable-in-root.sh "$arch" "${suites_option[@]}" >"$out/$arch.log" 2>&1 &
  pids+=($!)
done
failed=()
for index in "${!arches[@]}"; do
  arch=${arches[$index]}
  wait "${pids[$index]}" || failed+=("$arch")
  echo "== Linux $arch"
  cat "$out/$arch.log"
done
[ "${#failed[@]}" -eq 0 ] || fail "the build failed for: ${failed[*]} (logs above)"

for arch in "${arches[@]}"; do
  archive="$out/plimbo-$plimbo_version-linux-$arch.tar.gz"
  echo "Packing $archive"
  # Entries by name, dated SOURCE_DATE_EPOCH, owned by root, with modes
  # that do not follow the umask; gzip -n leaves out its own time.
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --format=gnu -C "$out/$arch/stage" -cf - "plimbo-$plimbo_version" |
    gzip -9 -n >"$archive"
  echo "Linux $arch download: $archive ($(stat -c %s "$archive") bytes)"
done
