# The clang inside Zig 0.11 (`zig cc`/`zig c++`) as the C and C++ compilers of a cross toolchain
# (cmake/macos-cross.cmake, cmake/windows-arm64.cmake). scripts/install-zig.sh puts it into
# build/toolchains/zig-0.11.0 of this checkout (RATEBOUND_ZIG_DIR picks another). Objects and
# archives only: each toolchain links with a Debian lld of its own.
# The caller sets RATEBOUND_ZIG_TARGET (Zig's target, as in aarch64-windows-gnu).
set(RATEBOUND_ZIG_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/toolchains/zig-0.11.0"
    CACHE PATH "Zig 0.11.0 as scripts/install-zig.sh installs it")
get_filename_component(RATEBOUND_ZIG_DIR "${RATEBOUND_ZIG_DIR}" ABSOLUTE)
find_program(RATEBOUND_ZIG zig PATHS "${RATEBOUND_ZIG_DIR}" NO_DEFAULT_PATH NO_CACHE)
if(NOT RATEBOUND_ZIG)
  message(FATAL_ERROR "No Zig in ${RATEBOUND_ZIG_DIR}: run scripts/install-zig.sh first")
endif()
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)

set(CMAKE_C_COMPILER "${RATEBOUND_ZIG}" cc)
set(CMAKE_CXX_COMPILER "${RATEBOUND_ZIG}" c++)
set(CMAKE_C_COMPILER_TARGET ${RATEBOUND_ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${RATEBOUND_ZIG_TARGET})
# The compiler checks compile but never link: linking is lld's, with the toolchain's own rules.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Zig keeps a cache of every compilation; it goes into the build tree, not the user's home.
if(NOT RATEBOUND_ZIG_CACHE_DIR)
  set(RATEBOUND_ZIG_CACHE_DIR "${CMAKE_BINARY_DIR}/zig-cache")
endif()
set(ENV{ZIG_GLOBAL_CACHE_DIR} "${RATEBOUND_ZIG_CACHE_DIR}")
set(ENV{ZIG_LOCAL_CACHE_DIR} "${RATEBOUND_ZIG_CACHE_DIR}")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      ZIG_GLOBAL_CACHE_DIR=${RATEBOUND_ZIG_CACHE_DIR} ZIG_LOCAL_CACHE_DIR=${RATEBOUND_ZIG_CACHE_DIR})
endforeach()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RATEBOUND_ZIG_DIR RATEBOUND_ZIG_CACHE_DIR)

# The prefix maps keep the paths of the checkout and of the toolchain out of the objects; the
# debug information names the sources relative to the checkout ("." as the compilation folder,
# not the build tree it ran in).
get_filename_component(source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(RATEBOUND_ZIG_PATH_FLAGS "-ffile-prefix-map=${source_root}=. -ffile-prefix-map=${RATEBOUND_ZIG_DIR}=zig -fdebug-compilation-dir=.")
