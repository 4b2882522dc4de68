#!/usr/bin/env bash
# The SDL prefixes' stamps, against the prefixes the builds before made
# (tools/build-windows.sh, tools/build-web.sh, tools/test-web.sh): each
# script says its prefix is up to date, in this tree and in a copy of it at
# another path; then, in such copies, one input of the SDL build is changed
# at a time, and exactly the scripts whose libraries it reaches say
# "rebuild", the others "up to date". Nothing is built: each script only
# reports (--sdl-status).
#
# Usage: tests/build-tools/sdl_stamp_test.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts=(build-windows build-web test-web)

# status TREE SCRIPT: the script's one status line, in TREE.
status() {
  local line
  line=$(PATH="$work/bin-$case_name:$PATH" "$1/tools/$2.sh" --sdl-status) || fail "$2.sh --sdl-status failed in $1"
  [[ "$line" =~ ^SDL\ for\ .+\ in\ [^\ ]+:\ (up\ to\ date|rebuild)\ \(stamp\ [0-9a-f]{64} ]] ||
    fail "$2.sh --sdl-status said: $line"
  echo "$line"
}

case_name=none
step "this tree's SDL prefixes are up to date with the builds that made them"
prefixes=()
for script in "${scripts[@]}"; do
  line=$(status "$root" "$script")
  echo "   $line"
  [[ "$line" == *": up to date "* ]] ||
    fail "$script.sh would rebuild the SDL prefix the steps before built (build it first: tools/$script.sh)"
  prefix=${line#* in }
  prefixes+=("${prefix%%: *}")
done

# The copy holds the scripts and what they read, and the built prefixes.
pristine="$work/pristine"
mkdir -p "$pristine"
cp -a "$root/tools" "$root/cmake" "$root/CMakeLists.txt" "$pristine/"
for prefix in "${prefixes[@]}"; do
  relative=${prefix#"$root/"}
  mkdir -p "$pristine/$(dirname "$relative")"
  cp -a "$prefix" "$pristine/$relative"
done

# fresh_copy NAME: a copy of the pristine one, its prefixes linked, not copied.
fresh_copy() {
  local tree="$work/cases/$1"
  mkdir -p "$tree"
  cp -a "$pristine/tools" "$pristine/cmake" "$pristine/CMakeLists.txt" "$tree/"
  cp -al "$pristine/build" "$tree/build"
  echo "$tree"
}

step "in a copy at another path, every prefix is still up to date"
tree=$(fresh_copy moved)
for script in "${scripts[@]}"; do
  [[ "$(status "$tree" "$script")" == *": up to date "* ]] || fail "moving the tree makes $script.sh rebuild"
done

# A compiler that reports another version, and otherwise is the real one.
other_version() {
  mkdir -p "$work/bin-$case_name"
  cat >"$work/bin-$case_name/$1" <<WRAPPER
#!/bin/sh
[ "\$1" = -v ] && echo "version 99, a newer build of $1" >&2
exec $(command -v "$1") "\$@"
WRAPPER
  chmod +x "$work/bin-$case_name/$1"
}

# name | the scripts whose SDL prefix must be rebuilt | the change, run in the copy
cases=(
  "sdl2-gfx's CMake file|build-windows build-web test-web|sed -i '1i # changed' cmake/sdl2-gfx/CMakeLists.txt"
  "zlib's CMake file|build-windows build-web test-web|sed -i '1i # changed' cmake/zlib/CMakeLists.txt"
  "the flags the shared build step adds|build-windows build-web test-web|sed -i 's/-ffile-prefix-map=/-fdebug-prefix-map=/' tools/lib/sdl-libraries.sh"
  "the shared mixer options|build-windows build-web test-web|sed -i 's/-DSDL2MIXER_MOD=OFF/-DSDL2MIXER_MOD=ON/' tools/lib/sdl-libraries.sh"
  "an SDL source package's version|build-windows build-web test-web|sed -i 's/libsdl2 2.26.5+dfsg-1/libsdl2 2.26.5+dfsg-2/' tools/fetch-sdl-sources.sh"
  "the MinGW toolchain file|build-windows|sed -i '1i # changed' cmake/toolchains/mingw-w64-x86_64.cmake"
  "the Emscripten toolchain file|build-web test-web|sed -i '1i # changed' cmake/toolchains/emscripten.cmake"
  "the web builds' size flags|build-web test-web|sed -i 's/^web_release_flags=\"-Oz /web_release_flags=\"-Os /' tools/lib/web-build.sh"
  "the Windows SDL2 options|build-windows|sed -i 's/^sdl_SDL2_options=(-DSDL_SHARED=ON/sdl_SDL2_options=(-DSDL_RENDER_D3D=OFF -DSDL_SHARED=ON/' tools/build-windows.sh"
  "the web SDL2 options|build-web|sed -i 's/ -DSDL_HIDAPI=OFF//' tools/lib/web-build.sh"
  "the suites' SDL2 options|test-web|sed -i 's/-DSDL_PTHREADS=ON)/-DSDL_PTHREADS=ON -DSDL_ATOMIC=OFF)/' tools/test-web.sh"
  "the MinGW compiler's version|build-windows|other_version x86_64-w64-mingw32-gcc-win32"
  "emcc's version|build-web test-web|other_version emcc"
  "comments in the three scripts, which reach no library||sed -i '2i # changed' tools/build-windows.sh tools/build-web.sh tools/test-web.sh"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name rebuilt change <<<"$entry"
  case_name=$(tr -c 'a-zA-Z0-9\n' - <<<"$name")
  step "changing $name rebuilds: ${rebuilt:-nothing}"
  tree=$(fresh_copy "$case_name")
  (cd "$tree" && eval "$change")
  # The change must have happened, or the case shows nothing.
  if [[ "$change" != other_version* ]]; then
    ! diff -rq "$pristine/tools" "$tree/tools" >/dev/null || ! diff -rq "$pristine/cmake" "$tree/cmake" >/dev/null ||
      fail "the change for '$name' changed no file: $change"
  fi
  for script in "${scripts[@]}"; do
    line=$(status "$tree" "$script")
    if [[ " $rebuilt " == *" $script "* ]]; then
      [[ "$line" == *": rebuild "* ]] || fail "after changing $name, $script.sh keeps its prefix: $line"
    else
      [[ "$line" == *": up to date "* ]] || fail "after changing $name, $script.sh would rebuild: $line"
    fi
  done
done
echo "PASS"
