# Code that ends up in the plug-in module: no exceptions, no RTTI, no guarded statics (so no C++
# runtime is needed at load time), and nothing visible unless it is marked for export.
add_library(ratebound_module_flags INTERFACE)
target_compile_options(ratebound_module_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
# A PE module exports what its .def file names, whatever the visibility. Clang (16, Zig's, for
# Windows on Arm) writes every hidden symbol into its objects as an -exclude-symbols: directive,
# which lld-link 14 refuses; so there visibility is left as it is.
if(NOT (WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_compile_options(ratebound_module_flags INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden> -fvisibility=hidden)
endif()
target_include_directories(ratebound_module_flags INTERFACE ${PROJECT_SOURCE_DIR})

# The Linux module binds the few C-library functions whose current version is newer than the
# oldest glibc it supports to their old versions: one header per processor, bundle/glibc-<cpu>.h.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(RATEBOUND_GLIBC_VERSIONS "${PROJECT_SOURCE_DIR}/bundle/glibc-${CMAKE_SYSTEM_PROCESSOR}.h")
  if(NOT EXISTS "${RATEBOUND_GLIBC_VERSIONS}")
    message(FATAL_ERROR "No glibc symbol versions for ${CMAKE_SYSTEM_PROCESSOR}: "
                        "add bundle/glibc-${CMAKE_SYSTEM_PROCESSOR}.h")
  endif()
  target_compile_options(ratebound_module_flags INTERFACE -include "${RATEBOUND_GLIBC_VERSIONS}")
endif()
