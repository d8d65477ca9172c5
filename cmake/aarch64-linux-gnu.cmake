# Cross build for Linux AArch64 with Debian's cross compiler (package g++-aarch64-linux-gnu).
# Test executables run under qemu's user-mode emulator through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(aarch64_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${aarch64_triple}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_triple}-g++)

# The cross compiler's own libraries are in /usr/aarch64-linux-gnu; header-only and multiarch
# packages for the target (nlohmann-json3-dev, libbenchmark-dev:arm64) are below / in Debian's
# multiarch folders, which CMake searches by CMAKE_LIBRARY_ARCHITECTURE.
set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_triple} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu finds the target's loader and libraries below -L; programs and the module built here
# then run as on an AArch64 machine. The loader there is the cross toolchain's, and its C library
# must be the one beside it: without the library path it would take libc6:arm64's from the
# multiarch folder (a newer Debian revision, installed for the arm64 package), whose private
# structures the older loader does not know, and the first thread a program starts never comes.
# Libraries only the multiarch folder has (libbenchmark, lilv) are still found after it.
find_program(RATEBOUND_QEMU_AARCH64 qemu-aarch64)
if(RATEBOUND_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RATEBOUND_QEMU_AARCH64} -L /usr/${aarch64_triple}
      -E LD_LIBRARY_PATH=/usr/${aarch64_triple}/lib)
endif()
