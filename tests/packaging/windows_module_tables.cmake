# Checks a Windows module's PE tables, x86-64 or ARM64 alike, as llvm-readobj reads them: the
# machine (MACHINE: AMD64 or ARM64); imports from system DLLs only (the Windows API and the C
# runtime, msvcrt or the universal one), none of them delay-loaded; exports DllMain and
# GetPluginFactory, nothing else, or what EXPORTS names (clap_entry for ratebound.clap). With NM,
# on a module that still has its symbol table, also no static constructor: no dynamic-initialiser
# function (GCC and clang name each _GLOBAL__sub_I_<file>) and nothing between the C runtime's
# two end marks of the initialiser table (__xc_a, __xc_z), where MSVC-style ones would go.
# Run as: cmake -DREADOBJ=<llvm-readobj> -DMODULE=<ratebound.vst3> -DMACHINE=AMD64|ARM64
#               [-DEXPORTS=<name;...>] [-DNM=<llvm-nm>] -P windows_module_tables.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READOBJ} --file-headers --coff-imports --coff-exports ${MODULE}
                OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READOBJ} ${MODULE} failed")
endif()

if(NOT dump MATCHES "Machine: IMAGE_FILE_MACHINE_${MACHINE} ")
  string(REGEX MATCH "Machine: [^\n]+" machine "${dump}")
  message(SEND_ERROR "${MODULE}: '${machine}', expected IMAGE_FILE_MACHINE_${MACHINE}")
endif()
if(NOT dump MATCHES "DelayImportDescriptorRVA: 0x0\n")
  message(SEND_ERROR "${MODULE} has delay-load imports")
endif()

# Each import block begins with "Import {" and its DLL's "Name: ..." line.
string(REGEX MATCHALL "Import {\n  Name: [^\n]+" import_lines "${dump}")
if(NOT import_lines)
  message(FATAL_ERROR "no import table found in ${MODULE}")
endif()
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "Import {\n  Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32\\.dll|msvcrt\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
    message(SEND_ERROR "imports ${dll}, which is not a system DLL")
  endif()
endforeach()

# lld-link leaves ordinal 0 unused, as an entry without name or address; it is no export.
string(REGEX MATCHALL "Export {\n  Ordinal: [0-9]+\n  Name: [^\n]*\n" export_blocks "${dump}")
set(exports)
foreach(block IN LISTS export_blocks)
  string(REGEX REPLACE ".*Name: ([^\n]*)\n" "\\1" name "${block}")
  if(NOT name STREQUAL "")
    list(APPEND exports "${name}")
  endif()
endforeach()
list(SORT exports)
if(NOT DEFINED EXPORTS)
  set(EXPORTS DllMain GetPluginFactory)
endif()
list(SORT EXPORTS)
if(NOT exports STREQUAL EXPORTS)
  message(SEND_ERROR "exports '${exports}' instead of '${EXPORTS}'")
endif()

if(NM)
  execute_process(COMMAND ${NM} ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed OR NOT symbols MATCHES " __xc_z\n")
    message(FATAL_ERROR "${NM} found no C runtime symbols in ${MODULE}: is it stripped?")
  endif()
  string(REGEX MATCHALL "[^\n]* _GLOBAL__(sub_)?I_[^\n]*" initialisers "${symbols}")
  if(initialisers)
    message(SEND_ERROR "${MODULE} has static constructors: ${initialisers}")
  endif()
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __xc_a\n" found "${symbols}")
  set(xc_a "${CMAKE_MATCH_1}")
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __xc_z\n" found "${symbols}")
  set(xc_z "${CMAKE_MATCH_1}")
  math(EXPR between "0x${xc_z} - 0x${xc_a} - 8")
  if(NOT between EQUAL 0)
    message(SEND_ERROR "${MODULE} has ${between} bytes of initialisers between __xc_a and __xc_z")
  endif()
endif()
