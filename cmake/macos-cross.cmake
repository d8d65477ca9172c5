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

set(RATEBOUND_ZIG_TARGET ${RATEBOUND_MACOS_TARGET})
include(${CMAKE_CURRENT_LIST_DIR}/zig-compiler.cmake)
find_program(RATEBOUND_LD64 NAMES ld64.lld-14 ld64.lld REQUIRED)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/macos-cross-rules.cmake)

# Zig has libc headers for macOS 11 and later only. For an older deployment target they are named
# here as its SDK, as Xcode pairs a newer SDK with an older target; their availability attributes
# then make any call newer than the deployment target an error. The paths are those of
# zig-compiler.cmake.
set(macos_flags "-Werror=unguarded-availability")
if(RATEBOUND_MACOS_MINIMUM VERSION_LESS 11.0)
  foreach(dir ${RATEBOUND_MACOS_ARCH}-macos.11-none any-macos.11-any any-macos-any)
    string(REPLACE arm64 aarch64 dir ${dir})
    string(APPEND macos_flags " -isystem ${RATEBOUND_ZIG_DIR}/lib/libc/include/${dir}")
  endforeach()
endif()
string(APPEND macos_flags " ${RATEBOUND_ZIG_PATH_FLAGS}")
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
