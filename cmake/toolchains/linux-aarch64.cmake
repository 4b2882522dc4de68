# 64-bit Arm Linux (Debian arm64), cross-built with aarch64-linux-gnu-g++.
# Programs built here, the tests included, run under user-mode QEMU; the
# multiarch libc6:arm64 puts the loader where the programs look for it, so
# QEMU needs no -L and the machine no binfmt registration.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PLIMBO_CROSS_TRIPLET aarch64-linux-gnu)
set(PLIMBO_MULTIARCH aarch64-linux-gnu)
set(PLIMBO_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)

find_program(PLIMBO_QEMU_AARCH64 qemu-aarch64-static)
if(NOT PLIMBO_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64-static is missing: install qemu-user-static (tools/install-deps.sh foreign)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLIMBO_QEMU_AARCH64})
