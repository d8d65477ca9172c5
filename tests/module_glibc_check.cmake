# cmake -DREADELF=<readelf> -DMODULE=<file> -DNEWEST=<version> -P module_glibc_check.cmake
# Every C-library symbol the module takes from the system is bound to a version no newer than
# NEWEST, so that it loads on every glibc from that one on (see bundle/glibc-<cpu>.h).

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
list(LENGTH references count)
message(STATUS "${MODULE}: ${count} C-library references, none newer than GLIBC_${NEWEST}")
