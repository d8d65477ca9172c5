# Checks the Windows module's PE tables: it imports only system DLLs (the Windows API and the C
# runtime, msvcrt or the universal one) and exports DllMain and GetPluginFactory, nothing else, or
# what EXPORTS names (clap_entry for ratebound.clap).
# Run as: cmake -DOBJDUMP=<objdump> -DMODULE=<ratebound.vst3> [-DEXPORTS=<name;...>]
#               -P windows_module_tables.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
if(NOT import_lines)
  message(FATAL_ERROR "no import table found in ${MODULE}")
endif()
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32\\.dll|msvcrt\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
    message(SEND_ERROR "imports ${dll}, which is not a system DLL")
  endif()
endforeach()

# The names of the export table follow the "[Ordinal/Name Pointer] Table" heading, one a line as
# "[   0] name". The brackets go before the names become a list, where they would hide separators.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" found "${dump}")
string(REGEX REPLACE "[ \t]+\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exports "${CMAKE_MATCH_1}")
list(REMOVE_ITEM exports "")
list(SORT exports)
if(NOT DEFINED EXPORTS)
  set(EXPORTS DllMain GetPluginFactory)
endif()
list(SORT EXPORTS)
if(NOT exports STREQUAL EXPORTS)
  message(SEND_ERROR "exports '${exports}' instead of '${EXPORTS}'")
endif()
