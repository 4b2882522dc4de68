# Cross-compiles to WebAssembly with Emscripten (Debian package emscripten).
# Used both for the SDL libraries and for the game; tools/build-web.sh passes
# PLIMBO_SDL_PREFIX, the folder the SDL libraries are installed into.
set(plimbo_emscripten_toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS "${plimbo_emscripten_toolchain}")
  message(FATAL_ERROR "${plimbo_emscripten_toolchain} is missing: install Debian's emscripten package")
endif()
include("${plimbo_emscripten_toolchain}")
# Emscripten's toolchain file runs `emcc -v` twice, for the versions, each
# time it is read without them, and CMake reads it again for every check it
# compiles (SDL2's configure makes hundreds): the checks' projects get the
# versions the first reading found.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_C_COMPILER_VERSION EMSCRIPTEN_VERSION)

set(PLIMBO_SDL_PREFIX "" CACHE PATH "Where the WebAssembly SDL libraries are installed")
# try_compile projects read this file again and need the prefix as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLIMBO_SDL_PREFIX)

if(PLIMBO_SDL_PREFIX)
  # Only our own SDL build: Emscripten's cache holds an SDL2 config of its
  # own, which asks for a download of Emscripten's SDL port.
  set(CMAKE_FIND_ROOT_PATH "${PLIMBO_SDL_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${PLIMBO_SDL_PREFIX}")
  # pkg-config (for SDL2_gfx) must not find the machine's own Linux libraries.
  set(ENV{PKG_CONFIG_LIBDIR} "${PLIMBO_SDL_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
