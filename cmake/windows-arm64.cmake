# Cross build for Windows on ARM64 on Linux, from packages only.
#
# - Compiler: the clang of Zig 0.11 (cmake/zig-compiler.cmake) for aarch64-windows-gnu, with the
#   MinGW-w64 headers that Zig carries. The objects hold DWARF for the separate debug file (as the
#   x86-64 module's do) besides the CodeView records that Zig always asks for; only DWARF is kept.
# - Linker: Debian's lld-link-14 in its MinGW mode, called directly (windows-arm64-rules.cmake)
#   with Zig's startup object and the static and import libraries that Zig's own link passes
#   (`zig build-lib -dynamic -target aarch64-windows-gnu -lc --verbose-link`). Zig's own link is
#   not used because it stamps the PE header with the time of the link; /Brepro puts a hash of
#   the file there instead, so that a rebuild gives the same bytes.
# The runtime is built by Zig once per build tree, at configure time, into
# <build>/mingw-arm64-runtime (about 20 s on two cores), with frame records as the modules' code.
set(CMAKE_SYSTEM_NAME Windows)
# What CMake reports on a Windows on Arm machine itself.
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(RATEBOUND_ZIG_TARGET aarch64-windows-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/zig-compiler.cmake)
find_program(RATEBOUND_LLD_LINK NAMES lld-link-14 REQUIRED)
# Strips and splits the ARM64 PE files (GNU objcopy of Debian's MinGW knows x86 PE only).
find_program(CMAKE_OBJCOPY NAMES llvm-objcopy-14 REQUIRED)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/windows-arm64-rules.cmake)

# Frame records in every function, leaf ones included: Windows on Arm requires x29 to point at
# the caller's {x29, x30} pair at all times, for the stack walkers of ETW, profilers and crash
# handlers, and Zig's clang otherwise omits them for this target (without the second flag a leaf
# function may even use x29 as a scratch register).
set(windows_arm64_flags
    "-gdwarf-4 -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer ${RATEBOUND_ZIG_PATH_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${windows_arm64_flags}")
set(CMAKE_CXX_FLAGS_INIT "${windows_arm64_flags}")

# Zig's MinGW-w64 runtime for the target, as its own link of a DLL against the C library takes
# it: the DLL startup object, MinGW's support libraries, Zig's compiler runtime, and the import
# libraries of the two system DLLs a module may use. Copied under fixed names, so that the link
# rule names them and nothing of Zig's cache paths reaches the link.
set(RATEBOUND_MINGW_RUNTIME_DIR "${CMAKE_BINARY_DIR}/mingw-arm64-runtime")
set(RATEBOUND_MINGW_RUNTIME dllcrt2.obj mingw32.lib mingwex.lib msvcrt-os.lib compiler_rt.lib
    kernel32.lib msvcrt.lib)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RATEBOUND_MINGW_RUNTIME_DIR)
# The runtime is built with frame records too; a runtime built with other options is rebuilt.
set(runtime_options -O ReleaseFast -fno-omit-frame-pointer)
set(runtime_stamp "${RATEBOUND_MINGW_RUNTIME_DIR}/options.txt")
set(runtime_built "")
if(EXISTS "${runtime_stamp}")
  file(READ "${runtime_stamp}" runtime_built)
endif()
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile AND NOT runtime_built STREQUAL "${runtime_options}")
  set(probe_dir "${CMAKE_BINARY_DIR}/mingw-arm64-runtime-probe")
  file(MAKE_DIRECTORY "${probe_dir}")
  file(WRITE "${probe_dir}/probe.c" "int probe(void) { return 0; }\n")
  message(STATUS "Building Zig's MinGW-w64 runtime for ${RATEBOUND_ZIG_TARGET}")
  execute_process(
    COMMAND "${RATEBOUND_ZIG}" build-lib -dynamic -target ${RATEBOUND_ZIG_TARGET} -lc
            ${runtime_options} probe.c -femit-bin=probe.dll --verbose-link
    WORKING_DIRECTORY "${probe_dir}"
    OUTPUT_VARIABLE probe_out ERROR_VARIABLE probe_out RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Zig could not link a DLL for ${RATEBOUND_ZIG_TARGET}:\n${probe_out}")
  endif()
  string(REGEX MATCH "(^|\n)lld-link [^\n]*" link_line "${probe_out}")
  separate_arguments(link_args UNIX_COMMAND "${link_line}")
  file(MAKE_DIRECTORY "${RATEBOUND_MINGW_RUNTIME_DIR}")
  foreach(name ${RATEBOUND_MINGW_RUNTIME})
    set(found "")
    foreach(arg ${link_args})
      get_filename_component(arg_name "${arg}" NAME)
      if(arg_name STREQUAL name)
        set(found "${arg}")
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "Zig's link of a DLL names no ${name}:\n${link_line}")
    endif()
    file(COPY_FILE "${found}" "${RATEBOUND_MINGW_RUNTIME_DIR}/${name}")
  endforeach()
  # The project links `m` where a C library keeps its maths apart; here msvcrt.dll holds them,
  # and m.lib is empty, as MinGW's own libm.a is.
  execute_process(COMMAND "${CMAKE_AR}" rc "${RATEBOUND_MINGW_RUNTIME_DIR}/m.lib"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not write an empty m.lib")
  endif()
  file(REMOVE_RECURSE "${probe_dir}")
  file(WRITE "${runtime_stamp}" "${runtime_options}")
endif()
