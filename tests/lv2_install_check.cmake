# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P lv2_install_check.cmake
# Installing the plug-in component puts the LV2 bundle into <prefix>/lib/lv2, its module
# stripped, with the debug information kept in the build tree.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component plugin
                        --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(bundle "${PREFIX}/lib/lv2/ratebound.lv2")
file(GLOB_RECURSE contents RELATIVE "${bundle}" "${bundle}/*")
list(SORT contents)
if(NOT contents STREQUAL "manifest.ttl;ratebound.so;ratebound.ttl")
  message(FATAL_ERROR "unexpected contents of lib/lv2/ratebound.lv2: [${contents}]")
endif()
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/shipped_stripped_check.sh" "${bundle}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed LV2 module is not stripped as it ships")
endif()
if(NOT EXISTS "${BUILD_DIR}/debug-symbols/ratebound.lv2/ratebound.so.debug")
  message(FATAL_ERROR "no debug information kept in ${BUILD_DIR}/debug-symbols/ratebound.lv2")
endif()
file(REMOVE_RECURSE "${PREFIX}")
