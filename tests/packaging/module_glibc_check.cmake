# cmake -DREADELF=<readelf> -DMODULE=<file> -DNEWEST=<version> -P module_glibc_check.cmake
# Every C-library symbol the module takes from the system is bound to a version no newer than
# NEWEST, so that it loads on every glibc from that one on (see bundle/glibc-<cpu>.h). The
# version needs are read as well: the loader refuses a module that needs a version no symbol
# carries, such as GLIBC_ABI_DT_RELR, which the linker adds for packed relative relocations.

# Runs readelf with the given options and stores every match of pattern in its output in out.
function(read_glibc_names out pattern)
  execute_process(COMMAND "${READELF}" ${ARGN} -W "${MODULE}" OUTPUT_VARIABLE text
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} ${ARGN} failed on ${MODULE}")
  endif()
  string(REGEX MATCHALL "${pattern}" names "${text}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Fails with what if any of the names carries a GLIBC_ version that is not a plain number no
# newer than NEWEST.
function(refuse_newer_than_newest what)
  set(too_new)
  foreach(name IN LISTS ARGN)
    string(REGEX REPLACE "^.*GLIBC_" "" version "${name}")
    if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)+$" OR version VERSION_GREATER NEWEST)
      list(APPEND too_new "${name}")
    endif()
  endforeach()
  if(too_new)
    message(FATAL_ERROR "${MODULE} needs ${what} newer than GLIBC_${NEWEST}: ${too_new}")
  endif()
endfunction()

# "<n>: <value> <size> <type> <bind> <vis> UND <name>@<version> (<index>)"; a defined symbol of
# the module's own has no version node of glibc.
read_glibc_names(references "[^ \n]+@GLIBC_[^ \n]+" --dyn-syms)
if(NOT references)
  message(FATAL_ERROR "${MODULE} has no versioned C-library reference: not a glibc module?")
endif()
refuse_newer_than_newest(symbols ${references})

# "<offset>:   Name: GLIBC_<version>  Flags: ...  Version: <index>", in the version needs.
read_glibc_names(needs "GLIBC_[^ \n]+  Flags" -V)
list(TRANSFORM needs REPLACE "  Flags$" "")
refuse_newer_than_newest("C-library versions" ${needs})

list(LENGTH references count)
message(STATUS "${MODULE}: ${count} C-library references, none newer than GLIBC_${NEWEST}")
