# 32-bit x86 Linux (Debian i386), cross-built with i686-linux-gnu-g++.
# An x86-64 machine runs these programs itself, so there is no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PLIMBO_CROSS_TRIPLET i686-linux-gnu)
set(PLIMBO_MULTIARCH i386-linux-gnu)
set(PLIMBO_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
