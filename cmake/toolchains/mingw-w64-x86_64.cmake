# Cross-builds for 64-bit Windows with Debian's MinGW-w64 toolchain.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#
# The SDL libraries come from PLIMBO_WINDOWS_SDL_PREFIX (by default
# build/windows-sdl, where tools/build-windows.sh builds them), and programs
# built here run under Wine through tools/wine.sh, which keeps Wine's prefix
# inside build/.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# C++ with the posix thread model: GoogleTest needs std::mutex, which GCC
# 12's win32 model lacks. C (the SDL libraries) needs neither model.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "")

# GCC's own runtime, and the pthread library under its C++ runtime, go into
# every program and DLL, so none of their DLLs has to travel with the game.
# For programs "-static" does it: the SDL libraries are linked through their
# import libraries by full path, which it leaves alone. (Forcing in the whole
# pthread archive instead would also bring its version resource along, and
# Windows would show the program as "POSIX WinThreads for Windows".)
#
# The linker stamps every program and DLL with the time of its link, and the
# PE checksum then covers that time: here it leaves the stamp out (the SDL
# DLLs are built with this file too). strip, which rewrites the files when
# they are installed, stamps them again, with SOURCE_DATE_EPOCH when that is
# set (tools/build-windows.sh sets it), else with the time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

get_filename_component(_plimbo_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(PLIMBO_WINDOWS_SDL_PREFIX "${_plimbo_root}/build/windows-sdl" CACHE PATH
    "Where the Windows builds of the SDL libraries (and GoogleTest) are installed")

# GNU ld lays out a program's or DLL's import table in the byte order of the
# paths of the import libraries it read. Windows' own are in
# /usr/x86_64-w64-mingw32/lib, the SDL ones in the clone: from a clone under
# /root they come first, from one under /work last, and the bytes differ.
# The linker finds Windows' libraries through a link inside the SDL prefix
# instead, so that both paths start with the clone's, and the order is the
# same from every clone.
set(_plimbo_system_libraries "${PLIMBO_WINDOWS_SDL_PREFIX}/lib/mingw-w64-system")
if(NOT IS_SYMLINK "${_plimbo_system_libraries}")
  file(MAKE_DIRECTORY "${PLIMBO_WINDOWS_SDL_PREFIX}/lib")
  file(CREATE_LINK /usr/x86_64-w64-mingw32/lib "${_plimbo_system_libraries}" SYMBOLIC)
endif()
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${_plimbo_system_libraries}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -L${_plimbo_system_libraries}")

# Headers, libraries and packages only from the MinGW sysroot and the SDL
# prefix; build tools from the host.
set(CMAKE_FIND_ROOT_PATH "${PLIMBO_WINDOWS_SDL_PREFIX}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SDL2_gfx has no CMake package, only a pkg-config file; the host's .pc
# files must not be seen at all.
set(ENV{PKG_CONFIG_LIBDIR} "${PLIMBO_WINDOWS_SDL_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs (and GoogleTest's discovery of their cases) run under Wine,
# finding the SDL DLLs in the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "PLIMBO_WINE_DLL_DIR=${PLIMBO_WINDOWS_SDL_PREFIX}/bin" "${_plimbo_root}/tools/wine.sh")
