#!/usr/bin/env bash
# Installs the Debian packages the game needs: "build" for building and
# playing, "test" for that plus everything the test suite drives, "bench"
# for that plus Google Benchmark, "web" for the WebAssembly build and its
# browser tests.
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

# Node and npm come from Debian unless a node is already there (often from
# elsewhere, with npm built in): Debian's npm would conflict with it.
web_packages=(cmake make pkg-config emscripten chromium python3)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  web_packages+=(nodejs npm)
fi

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  *) echo "usage: $0 [build|test|bench|web]" >&2; exit 2 ;;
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
