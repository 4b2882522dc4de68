#!/usr/bin/env bash
# Installs the Debian packages the game needs: "build" for building,
# playing and packaging, "test" for that plus everything the test suite
# drives, "bench" for that plus Google Benchmark, "windows" for the Windows
# cross build and its tests under Wine, "foreign" for the build set plus the
# arm64 and i386 cross builds and their emulator, "web" for the WebAssembly
# build, "web-test" for its browser tests and its suites under Node,
# "test-programs" for the build set plus the GoogleTest the desktop's test
# programs link (the screen probe and the renderer agreement program, which
# the Windows and web tests read screenshots with), "art" for regenerating
# the assets and icons from art/ (tools/make-assets.sh), "release" for the
# foreign set plus what tools/release.sh packs with, "release-root" for what
# tools/release.sh needs on the machine around its Debian 12 root, "git" for a release
# from a git checkout, "source-archive-test" for the test that builds the
# source archive in a Debian root, "linux-portable" for the portable Linux
# downloads, "linux-portable-test" for their tests and "debian13-test" for
# the tests in Debian 13 roots (tools/test-debian13.sh).
# Several groups may be given at once (tools/test.sh installs all it needs
# in one apt-get run). Packages already installed are skipped; apt-get runs
# only for the rest.
# Usage: tools/install-deps.sh [GROUP...] (default: build)
set -euo pipefail

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

build_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-gfx-dev
  zlib1g-dev  # the picture check inflates with zlib
  file dpkg-dev  # cpack -G DEB: file finds the programs, dpkg-shlibdeps their Depends
)
test_packages=(
  googletest libgtest-dev
  xvfb xdotool imagemagick libgl1-mesa-dri
  desktop-file-utils appstream lintian man-db
  valgrind clang-tidy cppcheck
  clang libclang-rt-dev  # the fuzzers: clang's libFuzzer and sanitizer runtimes (unversioned: the release's clang)
  zlib1g-dev  # the picture check's tests compress with zlib's encoder
  inotify-tools  # tests/release: the installed game has read its last file
  gnupg sqv apt-utils debootstrap python3  # tools/test-apt.sh: signatures, the repository, its server, a Debian root
  python3-apt gpgv  # tests/publishing: checking a repository as apt reads it; Debian 13's apt brings sqv, not gpgv
)

bench_packages=(libbenchmark-dev zlib1g-dev)  # zlib: the hostile start-up benchmark compresses a picture

# Configuring the test suite finds GoogleTest; the programs themselves need
# only SDL and it.
test_program_packages=(libgtest-dev)

# rsvg-convert draws the SVGs, ImageMagick puts the background on a palette
# and packs the Windows icon, zopflipng recompresses the PNGs losslessly;
# g++ builds the sound synthesiser and the pixel comparer (SDL2_image).
art_packages=(librsvg2-bin imagemagick zopfli g++ pkg-config libsdl2-image-dev)

windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
  cmake make pkg-config dpkg-dev debian-archive-keyring
  wine wine64 googletest xvfb xauth xdotool imagemagick
  zip  # tools/lib/reproducible-zip.sh packs the release
)

# The foreign libraries install next to the native ones (Debian multiarch).
# SDL2_mixer's -dev package pulls in a JACK -dev package of either flavour;
# the foreign ones are named after the native JACK, since apt would otherwise
# swap the native flavour for one it can install on all three architectures,
# and remove what needs it: on Debian 13 PulseAudio (through ALSA's plugins)
# needs JACK 2's library, which is there without its -dev package.
jack_dev=libjack-dev
if installed libjack-jackd2-dev || installed libjack-jackd2-0; then
  jack_dev=libjack-jackd2-dev
fi
foreign_architectures=(arm64 i386)
foreign_packages=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user-static)
for arch in "${foreign_architectures[@]}"; do
  for package in libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-gfx-dev zlib1g-dev libgtest-dev "$jack_dev"; do
    foreign_packages+=("$package:$arch")
  done
done

# tools/release.sh: the native and the cross packages, the source archive
# and the zips (tools/build-windows.sh and tools/build-web.sh install their
# own groups). git only in a checkout, as the group of its own: a tree
# unpacked from the source archive is dated by the archive.
release_packages=(zip unzip gnupg apt-utils python3-apt gpgv)  # gnupg, apt-utils: signing, the apt repository; python3-apt, gpgv: checking an earlier one (Debian 13's apt brings sqv, not gpgv)
git_packages=(git)
# tools/release.sh on this machine: the Debian 12 root it builds the
# downloads in (which installs the "release", "windows", "web" and
# "linux-portable" groups into it: tools/lib/release-root.sh), the source
# archive it packs, the signing and the apt repository.
release_root_packages=(debootstrap util-linux tar gzip gnupg apt-utils python3-apt gpgv)  # python3-apt, gpgv: checking an earlier apt repository
# tests/release/source_archive_test.sh: that root, for the archive's release.
source_archive_test_packages=("${release_root_packages[@]}")

# The portable Linux downloads are built in a Debian 11 root that
# debootstrap makes (tools/build-linux-portable.sh), from the SDL source
# packages (dpkg-source, the archive's keyring); QEMU is the arm64 cross
# build's emulator. Their tests start them in more roots, drive and read
# them on X from here (xdotool, ImageMagick's import, the screen probe's
# GoogleTest), read their ELF headers (binutils' readelf) and check the
# menu entry (desktop-file-utils).
linux_portable_packages=(debootstrap debian-archive-keyring qemu-user-static dpkg-dev tar gzip)
linux_portable_test_packages=("${linux_portable_packages[@]}" xdotool imagemagick binutils
                              desktop-file-utils libgtest-dev)

# tools/test-debian13.sh builds the .deb and the screen probe here, makes
# its roots with debootstrap and drives the game in them on X from here.
debian13_test_packages=(debootstrap xdotool imagemagick libgtest-dev)

# The web build fetches and unpacks the SDL source packages itself
# (dpkg-source, the archive's keyring) and packs the page into a zip; the
# Closure Compiler that minifies its script comes from npm.
web_packages=(cmake make pkg-config emscripten python3 dpkg-dev debian-archive-keyring zip)
# Its tests: the three browser engines, Chromium, Firefox ESR and WebKitGTK
# (its MiniBrowser comes with the WebKitWebDriver package), driven from
# Node by drivers from npm, the two with a window on a private Xvfb with
# Mesa's GL and sound into a private PulseAudio server (WebKit plays
# through GStreamer's PulseAudio sink); GoogleTest's sources for the suites built for Node,
# ImageMagick for the changed asset of the rebuild test and for cutting
# screenshots. Node and npm come from
# Debian unless a node is already there (often from elsewhere, with npm
# built in): Debian's npm would conflict with it.
web_test_packages=(chromium firefox-esr webkit2gtk-driver xvfb libgl1-mesa-dri pulseaudio pulseaudio-utils
                   gstreamer1.0-plugins-good googletest imagemagick)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  web_packages+=(nodejs npm)
  web_test_packages+=(nodejs npm)
fi

groups=("${@:-build}")
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    build) wanted+=("${build_packages[@]}") ;;
    test) wanted+=("${build_packages[@]}" "${test_packages[@]}") ;;
    bench) wanted+=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
    test-programs) wanted+=("${build_packages[@]}" "${test_program_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    foreign) wanted+=("${build_packages[@]}" "${foreign_packages[@]}") ;;
    release) wanted+=("${build_packages[@]}" "${foreign_packages[@]}" "${release_packages[@]}") ;;
    release-root) wanted+=("${release_root_packages[@]}") ;;
    web) wanted+=("${web_packages[@]}") ;;
    web-test) wanted+=("${web_test_packages[@]}") ;;
    art) wanted+=("${art_packages[@]}") ;;
    linux-portable) wanted+=("${linux_portable_packages[@]}") ;;
    linux-portable-test) wanted+=("${build_packages[@]}" "${linux_portable_test_packages[@]}") ;;
    debian13-test) wanted+=("${build_packages[@]}" "${debian13_test_packages[@]}") ;;
    git) wanted+=("${git_packages[@]}") ;;
    source-archive-test) wanted+=("${source_archive_test_packages[@]}") ;;
    *) echo "usage: $0 [GROUP...], groups: build test bench test-programs windows foreign web web-test art release release-root linux-portable linux-portable-test debian13-test git source-archive-test" >&2; exit 2 ;;
  esac
done

# Runs a command as root: directly when root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "install-deps: not root and no sudo; as root, run: $*" >&2
    exit 1
  fi
}

if [[ " ${groups[*]} " == *" foreign "* || " ${groups[*]} " == *" release "* ]]; then
  for arch in "${foreign_architectures[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding the $arch architecture to dpkg"
      as_root dpkg --add-architecture "$arch"
    fi
  done
fi

missing=()
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
for package in "${wanted[@]}"; do
  if ! installed "$package"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "All ${#wanted[@]} needed packages are installed"
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root apt-get -o DPkg::Lock::Timeout=600 update
as_root env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
