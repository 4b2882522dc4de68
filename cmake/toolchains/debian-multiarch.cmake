# Shared by the Linux cross toolchain files: Debian's cross compiler for
# PLIMBO_CROSS_TRIPLET, building against the libraries Debian installs for
# that architecture next to the native ones (dpkg --add-architecture, then
# the ":<arch>" -dev packages; tools/install-deps.sh foreign does both).
# PLIMBO_MULTIARCH is the folder name of that architecture under /usr/lib,
# PLIMBO_DEBIAN_ARCHITECTURE its name in Debian (the .deb's Architecture).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PLIMBO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PLIMBO_CROSS_TRIPLET}-g++)

# find_package and find_library look in /usr/lib/<multiarch>, never in the
# native /usr/lib/x86_64-linux-gnu; SDL2's CMake packages live there.
set(CMAKE_LIBRARY_ARCHITECTURE ${PLIMBO_MULTIARCH})
# Debian's per-architecture pkg-config reads that architecture's .pc files
# only, so SDL2_gfx is the foreign one too.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${PLIMBO_MULTIARCH}-pkg-config CACHE FILEPATH
    "pkg-config for ${PLIMBO_MULTIARCH}")
