# shellcheck shell=bash
# shellcheck disable=SC2034 # its settings are read by the scripts that source it
# shellcheck disable=SC2154 # root is set by the sourcing script
# Sourced by tools/build-web.sh and tools/test-web.sh: Emscripten's set-up,
# the compiler settings every web build shares, and how a linked web build
# becomes the folder a web server serves, and its zip. The sourcing script
# sets root and provides fail.

web_toolchain="$root/cmake/toolchains/emscripten.cmake"

# Small before fast, and optimised across the libraries and the game (LTO)
# when a module is linked. (Source paths are mapped out of the libraries by
# tools/lib/sdl-libraries.sh and out of the game by its target settings.)
web_release_flags="-Oz -flto -DNDEBUG"
web_size_flags=(-DCMAKE_C_FLAGS_RELEASE="$web_release_flags" -DCMAKE_CXX_FLAGS_RELEASE="$web_release_flags")

# SDL for the page, without what a page never reaches: the power, locale
# and URL functions, the desktop OpenGL and offscreen drivers, the disk
# audio writer, the HID joystick drivers, the C library's iconv with its
# tables of East Asian character sets (SDL's own converter does UTF-8,
# UTF-16, UTF-32, UCS and Latin-1), and (SDL_LEAN_AND_MEAN, SDL's own
# switch in src/SDL_internal.h) YUV, the optimised blitters and the
# software renderer, which leaves SDL's generic pixel copy for the few
# conversions there are, and WebGL to draw. Every subsystem the game starts
# is still there. (The browser tests' renderer agreement page draws with
# the software renderer too: tools/test-web.sh builds SDL2 once more with it.)
sdl2_web_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
                  -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF
                  -DSDL_OPENGL=OFF -DSDL_OFFSCREEN=OFF -DSDL_DISKAUDIO=OFF -DSDL_HIDAPI=OFF
                  -DSDL_SYSTEM_ICONV=OFF)
sdl2_web_c_flags="$web_release_flags -DSDL_LEAN_AND_MEAN=1"
# SDL2_image's built-in decoder also carries a JPEG decoder; PNG is all.
sdl_image_web_options=(-DCMAKE_C_FLAGS_RELEASE="$web_release_flags -DSTBI_NO_JPEG")

# use_web_sdl_set PLATFORM WORK [CMAKE OPTION...]: sets up
# tools/lib/sdl-libraries.sh for one set of the SDL libraries for
# WebAssembly, static, with its build trees in WORK and its prefix in
# WORK/prefix; the options go to every library of the set.
use_web_sdl_set() {
  sdl_platform=$1
  sdl_work=$2
  shift 2
  sdl_toolchain=$web_toolchain
  sdl_compiler=(emcc)
  sdl_prefix="$sdl_work/prefix"
  sdl_cmake_options=(-DPLIMBO_SDL_PREFIX="$sdl_prefix" -DBUILD_SHARED_LIBS=OFF "$@")
  source "$root/tools/lib/sdl-libraries.sh"
}

# The Closure Compiler that the game's script is minified with
# (web/closure-compiler/package-lock.json pins it; install_closure_compiler
# puts it here), and the CMake options every build of the game's page takes.
web_closure_compiler="$root/build/web-closure/node_modules/google-closure-compiler-linux/compiler"
web_game_options=(-DPLIMBO_WEB_CLOSURE_COMPILER="$web_closure_compiler")

# npm_install WHAT FROM FOLDER: the packages that FROM's package-lock.json
# pins installed from npm into FOLDER/node_modules, unless that same lock
# file is installed there already; npm's output in FOLDER.npm-ci.log. Now
# and then npm stops answering, in a download that stalls or after its work
# is done, and never exits; so each try is given five minutes, many times
# what it takes, and one that fails or is stopped is made again, up to
# three tries. The lock file pins every package with its digest, so any try
# installs the same, and what npm's cache already holds is taken from there
# without asking the registry again (--prefer-offline). Nor does npm ask it
# whether a newer npm is out, which it would do at the end of the run.
npm_install() {
  local what=$1 from=$2 folder=$3 try
  local installed="$folder/node_modules/.installed-from-lock"
  mkdir -p "$folder"
  cp "$from/package.json" "$from/package-lock.json" "$folder/"
  if cmp -s "$folder/package-lock.json" "$installed"; then
    return 0
  fi
  echo "Installing $what from npm into $folder"
  for try in 1 2 3; do
    if (cd "$folder" && timeout -k 10 300 npm ci --prefer-offline --no-audit --no-fund --no-update-notifier --ignore-scripts) >"$folder.npm-ci.log" 2>&1; then
      cp "$folder/package-lock.json" "$installed"
      return 0
    fi
    echo "npm ci in $folder failed or did not end within 5 minutes (try $try of 3)"
  done
  fail "npm ci in $folder failed three times; the last try's output: $(tail -n 20 "$folder.npm-ci.log")"
}

# install_closure_compiler: the Closure Compiler from npm into build/web-closure.
install_closure_compiler() {
  npm_install "the Closure Compiler" "$root/web/closure-compiler" "$root/build/web-closure"
  "$web_closure_compiler" --version >/dev/null || fail "the Closure Compiler in $root/build/web-closure does not run here"
}

# use_emscripten: points Emscripten at a cache inside build/ and at
# Debian's JavaScript modules.
use_emscripten() {
  # Debian's emcc reads a read-only cache of prebuilt system libraries under
  # /usr/share/emscripten/cache. A tree of links to it inside build/ lets
  # Emscripten add any library variant it still lacks there, not in $HOME.
  local debian_cache=/usr/share/emscripten/cache
  [ -f "$debian_cache/sysroot_install.stamp" ] || fail "$debian_cache is missing (Debian package emscripten)"
  export EM_CACHE="$root/build/emscripten-cache"
  export EM_FROZEN_CACHE=0
  if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
    echo "Linking Emscripten's prebuilt cache into $EM_CACHE"
    rm -rf "$EM_CACHE"
    mkdir -p "$(dirname "$EM_CACHE")"
    cp -rs "$debian_cache" "$EM_CACHE"
    rm -f "$EM_CACHE/cache.lock"
  fi
  # Debian's emcc runs its JavaScript tools with node; they need Debian's
  # acorn module, which a node from elsewhere does not look for.
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  # Debian's emcc and em-config start "python3" from the PATH, which may be
  # another Python (a version manager's shim costs most of a second a start,
  # and a configure starts them thousands of times): Debian's own, that
  # Debian's Emscripten is packaged for.
  export EMSDK_PYTHON=/usr/bin/python3
}

# The files the page loads, which the service worker keeps for offline use.
# (The manifest's large icons are fetched only when the game is installed.)
web_page_files=(index.html page.js plimbo.js plimbo.wasm plimbo.data favicon.png manifest.webmanifest)

# install_browser_drivers: the browsers' drivers from npm, playwright-core,
# puppeteer-core and selenium-webdriver, as tests/web/package-lock.json
# pins them, into build/web-node (for the browser tests and benchmarks).
install_playwright() { install_browser_drivers; }
install_browser_drivers() {
  npm_install "the browser drivers" "$root/tests/web" "$root/build/web-node"
}

# make_web_page GAME_BUILD OUT: the page's files from GAME_BUILD (the game
# linked with Emscripten) and web/, into the emptied folder OUT.
make_web_page() {
  local game_build=$1 out=$2 file
  for file in plimbo.js plimbo.wasm plimbo.data; do
    [ -f "$game_build/$file" ] || fail "$game_build/$file is missing: the game's link did not make it"
  done
  rm -rf "$out"
  mkdir -p "$out"
  cp "$game_build/plimbo.wasm" "$game_build/plimbo.data" "$root/web/page.js" "$root/web/manifest.webmanifest" "$out/"
  cp "$root/packaging/icons/plimbo-32.png" "$out/favicon.png"
  cp "$root/packaging/icons/plimbo-192.png" "$root/packaging/icons/plimbo-512.png" "$out/"

  # Emscripten 3.1.6's file packager names its data with a random UUID; one
  # made from the data's digest keeps the script the same for the same data.
  # (The Closure Compiler leaves the key unquoted.) Later file packagers
  # (3.1.69) write none unless asked to cache the data in IndexedDB: their
  # script is copied as it is, and one with a package UUID in another form
  # stops the build.
  local digest uuid
  digest=$(sha256sum "$out/plimbo.data" | cut -c1-32)
  uuid="${digest:0:8}-${digest:8:4}-${digest:12:4}-${digest:16:4}-${digest:20:12}"
  if grep -Eq '"?package_uuid"?: *"[0-9a-f-]{36}"' "$game_build/plimbo.js"; then
    sed -E "s/(\"?package_uuid\"?): *\"[0-9a-f-]{36}\"/\\1:\"$uuid\"/" "$game_build/plimbo.js" >"$out/plimbo.js"
    grep -Eq "\"?package_uuid\"?:\"$uuid\"" "$out/plimbo.js" || fail "the package UUID in $game_build/plimbo.js was not replaced"
  elif grep -q package_uuid "$game_build/plimbo.js"; then
    fail "$game_build/plimbo.js names its data's package UUID in a form this script does not know"
  else
    cp "$game_build/plimbo.js" "$out/plimbo.js"
  fi

  # The progress bar runs to the bytes of the module and the data.
  local bytes=$(( $(stat -c %s "$out/plimbo.wasm") + $(stat -c %s "$out/plimbo.data") ))
  sed "s/@PLIMBO_DOWNLOAD_BYTES@/$bytes/" "$root/web/index.html" >"$out/index.html"

  # The service worker lists the files with their digests, and a build
  # name made from all of them (its caches are named by it and its scope).
  local listing="" name
  for name in "${web_page_files[@]}"; do
    listing+="  \"$name\": \"$(sha256sum "$out/$name" | cut -d' ' -f1)\","$'\n'
  done
  local build
  build="plimbo-$(printf '%s' "$listing" | sha256sum | cut -c1-16)"
  LISTING="{"$'\n'"${listing%,$'\n'}"$'\n'"}" BUILD="$build" python3 -c '
import os, sys
text = open(sys.argv[1]).read()
sys.stdout.write(text.replace("@PLIMBO_FILES@", os.environ["LISTING"]).replace("@PLIMBO_BUILD@", os.environ["BUILD"]))
' "$root/web/service-worker.js" >"$out/service-worker.js"

  # The same modes whatever the umask.
  chmod 0755 "$out"
  chmod 0644 "$out"/*
}

# make_web_zip OUT ZIP PREFIX: the page's folder, without the zip itself,
# as a zip with index.html at its root, and the licences of the libraries
# in PREFIX beside it.
make_web_zip() {
  local out=$1 zip=$2 prefix=$3 staging
  staging=$(mktemp -d)
  cp -p "$out"/* "$staging/"
  rm -f "$staging/$(basename "$zip")"
  add_web_licences "$prefix" "$staging"
  "$root/tools/lib/reproducible-zip.sh" "$zip" "$staging"
  rm -rf "$staging"
  chmod 0644 "$zip"
}

# add_web_licences PREFIX FOLDER: the licence text of each library linked
# into the module (tools/lib/sdl-libraries.sh's, each installing its own
# under PREFIX/share/licenses/), as FOLDER/licenses/LIBRARY.txt. They travel
# in the zip only: the page never loads them, so the service worker does not
# keep them and a first visit does not fetch them.
add_web_licences() {
  local prefix=$1 folder=$2 library texts
  mkdir -p "$folder/licenses"
  for library in "${sdl_libraries[@]}"; do
    texts=("$prefix/share/licenses/$library"/*)
    if [ "${#texts[@]}" -ne 1 ] || [ ! -f "${texts[0]}" ]; then
      fail "$prefix/share/licenses/$library holds no single licence text of $library"
    fi
    cp "${texts[0]}" "$folder/licenses/$library.txt"
  done
}
