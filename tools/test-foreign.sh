#!/usr/bin/env bash
# Cross-builds the game and its test suites for arm64 and 32-bit x86 with
# warnings as errors, and runs them with CTest: the arm64 build under
# user-mode QEMU, the i386 build on this x86-64 machine itself. The physics
# must give the same bits there as natively.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(nproc)}

echo "Checking the cross compilers, QEMU and the arm64 and i386 libraries"
"$root/tools/install-deps.sh" foreign

# Debian architecture, then the toolchain file under cmake/toolchains.
for target in "arm64 linux-aarch64" "i386 linux-i686"; do
  read -r arch toolchain <<<"$target"
  build="$root/build/$arch"
  echo "Cross-building for $arch in $build"
  cmake -S "$root" -B "$build" --toolchain "$root/cmake/toolchains/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "Running the $arch test suite"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
done
