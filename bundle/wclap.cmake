# ratebound.wclap, the CLAP module compiled to WebAssembly: the folder WCLAP hosts fetch, holding
# module.wasm. It exports what a WCLAP host looks for and nothing else: clap_entry (a global holding
# the address of the entry record), its memory, its one function table, growable so that hosts can
# add their callbacks, and malloc and free, with which hosts place their records in its memory. It
# imports nothing, so it runs in every host, browser or native: the code asks nothing of WASI
# (no files, clock or output), and wasi-libc's malloc grows the memory itself.
set(RATEBOUND_WCLAP_DIR "${CMAKE_BINARY_DIR}/ratebound.wclap"
    CACHE INTERNAL "The ratebound.wclap folder in the build tree")

# Links wasm module `target` with the CLAP objects, exporting clap_entry and `extra_exports` (C
# names) besides the memory, the table, malloc and free.
function(ratebound_wasm_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXPORTS")
  target_link_libraries(${target} PRIVATE ratebound_module_flags)
  set(exports)
  foreach(name IN LISTS arg_EXPORTS ITEMS malloc free)
    list(APPEND exports "LINKER:--export=${name}")
  endforeach()
  # No C++ runtime (-nostdlib++) and no start files: the module is a library whose host calls
  # into it, not a program; its only initializer would be the constructors, and it has none
  # (tests/web/ checks that __wasm_call_ctors is empty).
  target_link_options(${target} PRIVATE
    -nostdlib++ -nostartfiles -mexec-model=reactor
    LINKER:--no-entry LINKER:--export-table LINKER:--growable-table LINKER:--gc-sections
    ${exports})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/bundle/wclap_link.cpp)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
endfunction()

add_executable(ratebound_wclap ${PROJECT_SOURCE_DIR}/clap/entry.cpp)
target_link_libraries(ratebound_wclap PRIVATE ratebound_clap_objects)
ratebound_wasm_module(ratebound_wclap EXPORTS clap_entry)
set_target_properties(ratebound_wclap PROPERTIES
  OUTPUT_NAME module SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY "${RATEBOUND_WCLAP_DIR}")
# The shipped module carries no debug information or names: stripped as it is linked, in the
# release; other builds keep the name section for the tests' inspection.
option(RATEBOUND_WCLAP_STRIP "Strip the debug information and names from module.wasm" OFF)
if(RATEBOUND_WCLAP_STRIP)
  target_link_options(ratebound_wclap PRIVATE LINKER:--strip-all)
endif()

# The try-it page (web/) with the module beside it, as served and as the release zips it: static
# files with relative paths only, so any static web host serves them.
set(RATEBOUND_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE INTERNAL "The try-it page in the build tree")
file(GLOB site_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/web/*.html"
     "${PROJECT_SOURCE_DIR}/web/*.mjs" "${PROJECT_SOURCE_DIR}/web/*.css")
set(site_outputs)
foreach(file IN LISTS site_files)
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "${RATEBOUND_SITE_DIR}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${RATEBOUND_SITE_DIR}/${name}"
    DEPENDS "${file}" VERBATIM)
  list(APPEND site_outputs "${RATEBOUND_SITE_DIR}/${name}")
endforeach()
add_custom_command(OUTPUT "${RATEBOUND_SITE_DIR}/ratebound.wclap/module.wasm"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:ratebound_wclap>"
          "${RATEBOUND_SITE_DIR}/ratebound.wclap/module.wasm"
  DEPENDS ratebound_wclap VERBATIM)
add_custom_target(ratebound_site ALL
  DEPENDS ${site_outputs} "${RATEBOUND_SITE_DIR}/ratebound.wclap/module.wasm")
