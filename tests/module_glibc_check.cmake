# cmake -DREADELF=<readelf> -DMODULE=<file> -DNEWEST=<version> -P module_glibc_check.cmake
# Every C-library symbol the module takes from the system is bound to a version no newer than
# NEWEST, so that it loads on every glibc from that one on (see bundle/glibc-<cpu>.h). The
# version needs are read as well: the loader refuses a module that needs a version no symbol
# carries, such as GLIBC_ABI_DT_RELR, which the linker adds for packed relative relocations.

execute_process(COMMAND "${READELF}" --dyn-syms -W "${MODULE}" OUTPUT_VARIABLE dynsyms
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${MODULE}")
endif()
# "<n>: <value> <size> <type> <bind> <vis> UND <name>@<version> (<index>)"; a defined symbol of
# the module's own has no version node of glibc.
string(REGEX MATCHALL "[^ \n]+@GLIBC_[^ \n]+" references "${dynsyms}")
if(NOT references)
  message(FATAL_ERROR "${MODULE} has no versioned C-library reference: not a glibc module?")
endif()
set(too_new)
foreach(reference IN LISTS references)
  string(REGEX REPLACE "^.*@GLIBC_" "" version "${reference}")
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)+$" OR version VERSION_GREATER NEWEST)
    list(APPEND too_new "${reference}")
  endif()
endforeach()
if(too_new)
  message(FATAL_ERROR "${MODULE} needs symbols newer than GLIBC_${NEWEST}: ${too_new}")
endif()

execute_process(COMMAND "${READELF}" -V -W "${MODULE}" OUTPUT_VARIABLE version_sections
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} -V failed on ${MODULE}")
endif()
# "<offset>:   Name: GLIBC_<version>  Flags: ...  Version: <index>", in the version needs only.
string(REGEX MATCHALL "Name: GLIBC_[^ \n]+" needs "${version_sections}")
set(needs_too_new)
foreach(need IN LISTS needs)
  string(REGEX REPLACE "^Name: GLIBC_" "" version "${need}")
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)+$" OR version VERSION_GREATER NEWEST)
    list(APPEND needs_too_new "GLIBC_${version}")
  endif()
endforeach()
if(needs_too_new)
  message(FATAL_ERROR "${MODULE} needs C-library versions newer than GLIBC_${NEWEST}: ${needs_too_new}")
endif()
list(LENGTH references count)
message(STATUS "${MODULE}: ${count} C-library references, none newer than GLIBC_${NEWEST}")
