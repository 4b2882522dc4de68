#!/usr/bin/env bash
# Installs the Debian packages the game needs: "build" for building and
# playing, "test" for that plus everything the test suite drives, "bench"
# for that plus Google Benchmark, "windows" for the Windows cross build and
# its tests under Wine.
# Packages already installed are skipped; apt-get runs only for the rest.
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-gfx-dev
)
test_packages=(
  googletest libgtest-dev
  xvfb xdotool imagemagick libgl1-mesa-dri
  desktop-file-utils appstream lintian man-db dpkg-dev file
  valgrind clang-tidy cppcheck
)

bench_packages=(libbenchmark-dev)

windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
  cmake make pkg-config dpkg-dev debian-archive-keyring
  wine wine64 googletest xvfb xauth xdotool imagemagick
)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  *) echo "usage: $0 [build|test|bench|windows]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "All ${#wanted[@]} needed packages are installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: not root and no sudo; install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
