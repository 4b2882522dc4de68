#!/usr/bin/env bash
# Tests the Windows release under Wine: builds it (tools/build-windows.sh),
# cross-builds the in-process suites of the hands, the balls and the frame
# loop and runs them under Wine with CTest, then unpacks the zip into a
# scratch folder and plays it under Wine on an X server of its own
# (tests/windows/release_test.sh).
#
# Usage: tools/test-windows.sh
# Environment: PLIMBO_NATIVE_BUILD, the Linux build whose screen probe reads
#   the screenshots (default build/test, the one tools/test.sh makes).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
prefix="$root/build/windows-sdl"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
tests_build="$root/build/windows-tests"
native_build=${PLIMBO_NATIVE_BUILD:-$root/build/test}

fail() { echo "test-windows: $*" >&2; exit 1; }
source "$root/tools/lib/version.sh"

"$root/tools/build-windows.sh"
for tool in xvfb-run Xvfb xdotool import wine; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages xvfb, xdotool, imagemagick, wine)"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest is missing (Debian package googletest)"

if [ -f "$prefix/.built-googletest" ]; then
  echo "GoogleTest for Windows is already in $prefix"
else
  echo "Building GoogleTest for Windows from Debian's sources in /usr/src/googletest"
  work="$root/build/windows-sdl-build/googletest"
  rm -rf "$work"
  # On MinGW GoogleTest locks with Windows' own primitives, not pthreads.
  cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON >"$work.configure.log" 2>&1 ||
    fail "configuring GoogleTest failed; see $work.configure.log"
  cmake --build "$work" -j "$jobs" >"$work.build.log" 2>&1 || fail "building GoogleTest failed; see $work.build.log"
  cmake --install "$work" >/dev/null
  touch "$prefix/.built-googletest"
fi

echo "Making Wine's prefix, once, in build/windows-wine"
"$root/tools/wine.sh" cmd /c exit

echo "Cross-building the in-process tests in $tests_build (CTest lists their cases under Wine)"
cmake -S "$root" -B "$tests_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$tests_build" -j "$jobs"

echo "Running the hands, balls and frame-loop suites under Wine"
# SDL's joystick support makes a hidden window even on the dummy video
# driver, and Wine needs an X server for any window. Wine's desktop process
# stays with the X server it first met, so the prefix starts afresh here.
end_wine() { "$root/tools/wine.sh" wineserver --kill >/dev/null 2>&1 || true; }
end_wine
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" \
  ctest --test-dir "$tests_build" --output-on-failure -j "$jobs"
end_wine

source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_test_programs "$native_build" screen_probe

echo "Playing the release zip under Wine on Xvfb"
bash "$root/tests/windows/release_test.sh" "$root/build/windows/plimbo-$plimbo_version-win64.zip" \
  "$native_build/tests/e2e/screen_probe" "$root/assets"
