# Shared part of the macOS cross toolchains (macos-x86_64.cmake, macos-arm64.cmake): one Mach-O
# slice per build, built on Linux from packages only.
#
# - Compiler: the clang inside Zig 0.11 (`zig cc`/`zig c++`), which carries the macOS 11 libc
#   headers and a text stub of libSystem; scripts/install-zig.sh puts it into
#   build/toolchains/zig-0.11.0 of this checkout (RATEBOUND_ZIG_DIR picks another). Objects only:
#   Zig's own Mach-O linker exports hidden symbols and ignores export lists.
# - Linker: Debian's ld64.lld-14, called directly (macos-cross-rules.cmake) with a system root that
#   holds nothing but libSystem's stub. It writes an MH_BUNDLE that exports what the export list
#   names and signs arm64 output ad hoc, as macOS requires of arm64 code.
# The caller sets RATEBOUND_MACOS_ARCH, RATEBOUND_MACOS_TARGET (Zig's target) and
# RATEBOUND_MACOS_MINIMUM (the deployment target).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${RATEBOUND_MACOS_ARCH})
set(RATEBOUND_MACOS_SDK_VERSION 11.0)

set(RATEBOUND_ZIG_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/toolchains/zig-0.11.0"
    CACHE PATH "Zig 0.11.0 as scripts/install-zig.sh installs it")
get_filename_component(RATEBOUND_ZIG_DIR "${RATEBOUND_ZIG_DIR}" ABSOLUTE)
find_program(RATEBOUND_ZIG zig PATHS "${RATEBOUND_ZIG_DIR}" NO_DEFAULT_PATH NO_CACHE)
if(NOT RATEBOUND_ZIG)
  message(FATAL_ERROR "No Zig in ${RATEBOUND_ZIG_DIR}: run scripts/install-zig.sh first")
endif()
find_program(RATEBOUND_LD64 NAMES ld64.lld-14 ld64.lld REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)

set(CMAKE_C_COMPILER "${RATEBOUND_ZIG}" cc)
set(CMAKE_CXX_COMPILER "${RATEBOUND_ZIG}" c++)
set(CMAKE_C_COMPILER_TARGET ${RATEBOUND_MACOS_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${RATEBOUND_MACOS_TARGET})
# The compiler checks compile but never link: linking is ld64.lld's, with the rules below.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/macos-cross-rules.cmake)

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

# Zig has libc headers for macOS 11 and later only. For an older deployment target they are named
# here as its SDK, as Xcode pairs a newer SDK with an older target; their availability attributes
# then make any call newer than the deployment target an error. The prefix maps keep the paths of
# the checkout and of the toolchain out of the objects; the debug information names the sources
# relative to the checkout ("." as the compilation folder, not the build tree it ran in).
set(macos_flags "-Werror=unguarded-availability")
if(RATEBOUND_MACOS_MINIMUM VERSION_LESS 11.0)
  foreach(dir ${RATEBOUND_MACOS_ARCH}-macos.11-none any-macos.11-any any-macos-any)
    string(REPLACE arm64 aarch64 dir ${dir})
    string(APPEND macos_flags " -isystem ${RATEBOUND_ZIG_DIR}/lib/libc/include/${dir}")
  endforeach()
endif()
get_filename_component(source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
string(APPEND macos_flags " -ffile-prefix-map=${source_root}=. -ffile-prefix-map=${RATEBOUND_ZIG_DIR}=zig"
       " -fdebug-compilation-dir=.")
set(CMAKE_C_FLAGS_INIT "${macos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${macos_flags}")

# The system root that the linker resolves -lSystem (and -lm, one and the same library, as in
# Apple's SDK) in.
set(RATEBOUND_MACOS_SYSROOT "${CMAKE_BINARY_DIR}/macos-sysroot")
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  file(MAKE_DIRECTORY "${RATEBOUND_MACOS_SYSROOT}/usr/lib")
  file(COPY_FILE "${RATEBOUND_ZIG_DIR}/lib/libc/darwin/libSystem.11.tbd"
       "${RATEBOUND_MACOS_SYSROOT}/usr/lib/libSystem.tbd" ONLY_IF_DIFFERENT)
  file(CREATE_LINK libSystem.tbd "${RATEBOUND_MACOS_SYSROOT}/usr/lib/libm.tbd" SYMBOLIC)
endif()
