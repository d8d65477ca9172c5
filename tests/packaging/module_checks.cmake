# The checks of one built module file, <name>_exports_and_libraries and <name>_glibc_versions:
# it exports exactly its format's functions (the VST3 module's four where none are named), needs
# no library but the C and maths libraries, runs no static constructor, and references no
# C-library symbol version newer than glibc 2.17 (bundle/glibc-<cpu>.h). A sanitized build links
# the sanitizer runtimes, so only its exports are checked. The toolchain's own nm and readelf
# read the target's files. The names of the tests made go into <name>_checks.
function(ratebound_module_checks name target)
  set(exports)
  if(ARGN)
    set(exports "-DEXPORTS=${ARGN}")
  endif()
  if(RATEBOUND_SANITIZED)
    set(check_needed OFF)
  else()
    set(check_needed ON)
  endif()
  add_test(NAME ${name}_exports_and_libraries
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${target}> -DCHECK_NEEDED=${check_needed}
            ${exports} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_symbols_check.cmake)
  set(tests ${name}_exports_and_libraries)
  if(check_needed)
    add_test(NAME ${name}_glibc_versions
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DMODULE=$<TARGET_FILE:${target}>
              -DNEWEST=2.17 -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_glibc_check.cmake)
    list(APPEND tests ${name}_glibc_versions)
  endif()
  set(${name}_checks ${tests} PARENT_SCOPE)
endfunction()

# The checks of one Windows module file, x86-64 or ARM64 (MACHINE: AMD64, ARM64), as test
# <name>: its machine, imports from system DLLs only, exactly its format's exports (the VST3
# module's two where none are named, else -DEXPORTS=...), and no static constructor. Read by
# LLVM's llvm-readobj and llvm-nm on the build machine: MinGW's objdump reads no ARM64 PE file.
if(WIN32)
  find_program(RATEBOUND_READOBJ NAMES llvm-readobj-14 llvm-readobj REQUIRED)
  find_program(RATEBOUND_PE_NM NAMES llvm-nm-14 llvm-nm REQUIRED)
endif()
function(ratebound_windows_tables name module machine)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DREADOBJ=${RATEBOUND_READOBJ} -DNM=${RATEBOUND_PE_NM}
            -DMODULE=${module} -DMACHINE=${machine} ${ARGN}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_module_tables.cmake)
endfunction()
