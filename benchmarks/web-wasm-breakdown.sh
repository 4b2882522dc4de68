#!/usr/bin/env bash
# Where the web game's module spends its bytes: the game's module linked once
# more with its function names kept (--profiling-funcs: the same code, plus
# a name section), then, with Debian's wabt (wasm-objdump), its sections and
# every function's code size, added up by the library each function comes
# from (told by its name), and the largest functions.
# Sizes are raw bytes of the module; the page's module is the same without
# the names. A measurement, not a test.
#
# Usage: benchmarks/web-wasm-breakdown.sh [TOP]   (TOP: how many of the largest functions, default 30)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
top=${1:-30}
fail() { echo "web-wasm-breakdown: $*" >&2; exit 1; }

echo "== building the web game"
"$root/tools/build-web.sh" >/dev/null
"$root/tools/install-deps.sh" web >/dev/null
command -v wasm-objdump >/dev/null || apt-get install -y -o DPkg::Lock::Timeout=600 wabt >/dev/null
source "$root/tools/lib/web-build.sh"
use_emscripten

game_build="$root/build/web-game"
named="$root/build/web-game-named"
rm -rf "$named"
mkdir -p "$named"
# The game's own link, run again with the names kept.
link=$(cat "$game_build/CMakeFiles/plimbo.dir/link.txt")
(cd "$game_build" && EM_CLOSURE_COMPILER="$web_closure_compiler" \
  eval "${link/ -o plimbo.js / --profiling-funcs -o $named/plimbo.js }" 2>/dev/null)
module="$named/plimbo.wasm"
[ -f "$module" ] || fail "the link with names made no $module"

echo "== sections of the module ($(stat -c %s "$game_build/plimbo.wasm") bytes without names, $(gzip -9c "$game_build/plimbo.wasm" | wc -c) gzip)"
wasm-objdump -h "$module" | awk '
  function hex(text,   value, i) {
    value = 0
    for (i = 3; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(tolower(text), i, 1)) - 1
    return value
  }
  /start=/ { for (i = 1; i <= NF; i++) if ($i ~ /^\(size=/) { gsub(/[()size=]/, "", $i); printf "%-10s %10d\n", $1, hex($i) } }'

wasm-objdump -x -j Code "$module" | sed -nE 's/^ - func\[[0-9]+\] size=([0-9]+) <(.*)>$/\1\t\2/p' >"$named/functions.tsv"
echo "== code by where it comes from (bytes, functions)"
awk -F '\t' '
  function group(name) {
    if (name ~ /^(Mix_|_Mix_|music_|WAV_|add_chunk|mix_channels|Mix)/) return "SDL2_mixer";
    if (name ~ /^(IMG_|stbi_|stbi__)/) return "SDL2_image (stb_image)";
    if (name ~ /^(SDL_gfx|SDL_imageFilter|SDL_initFramerate|SDL_setFramerate|SDL_framerate)/ ||
        name ~ /^_?[a-z][A-Za-z]*(Color|RGBA)(Int)?$/) return "SDL2_gfx";
    if (name ~ /^(SW_|SDL_Blend|SDL_Draw|SDLgfx_|SDL_SW_|SDL_FillTriangle|SDL_BlitTriangle)/) return "SDL software renderer";
    if (name ~ /^(GLES2_|Emscripten_GLES|emscripten_gl|eglGetProcAddress|emscripten_webgl)/) return "SDL WebGL (GLES2) renderer";
    if (name ~ /^(SDL_|Emscripten_|SDL|_SDL|Blit|Map)/) return "SDL2";
    if (name ~ /::|\(/ || name == "main") return "the game (C++)";
    if (name ~ /^(emmalloc|malloc|free|calloc|realloc|memalign|sbrk|aligned_alloc|emscripten_builtin)/) return "allocator";
    if (name ~ /^(asyncify|dynCall|stackSave|stackRestore|stackAlloc|__wasm_call_ctors|emscripten_stack)/) return "Emscripten runtime";
    return "C library and others";
  }
  { g = group($2); bytes[g] += $1; count[g]++; total += $1 }
  END {
    for (g in bytes) printf "%10d %6d  %s\n", bytes[g], count[g], g | "sort -rn";
    close("sort -rn");
    printf "%10d %6d  all code\n", total, NR;
  }' "$named/functions.tsv"

echo "== the $top largest functions (bytes)"
sort -t "$(printf '\t')" -k1,1 -rn "$named/functions.tsv" | head -n "$top" | awk -F '\t' '{ printf "%8d  %s\n", $1, $2 }'

