# Cross build for Linux AArch64 with clang-14 in place of Debian's cross GCC: the same target
# libraries, sysroot and qemu as aarch64-linux-gnu.cmake, a compiler of the family that builds the
# macOS slices. It checks that the limiter's kernel gives the bits of its reference loop under
# clang on AArch64 too.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${aarch64_triple})
set(CMAKE_CXX_COMPILER_TARGET ${aarch64_triple})
