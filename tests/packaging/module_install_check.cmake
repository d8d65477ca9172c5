# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DARCH=<uname -m> -P module_install_check.cmake
# Installing the plug-in component puts both VST3 bundles into <prefix>/lib/vst3, laid out as
# hosts expect it, ratebound.clap into <prefix>/lib/clap and the LV2 bundle into <prefix>/lib/lv2,
# every module stripped.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component plugin
                        --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
# Both VST3 bundles, each with its module and moduleinfo.json and nothing else.
foreach(name ratebound ratebound-stereo)
  set(bundle "${PREFIX}/lib/vst3/${name}.vst3")
  file(GLOB_RECURSE contents RELATIVE "${bundle}" "${bundle}/*")
  list(SORT contents)
  if(NOT contents STREQUAL "Contents/Resources/moduleinfo.json;Contents/${ARCH}-linux/${name}.so")
    message(FATAL_ERROR "unexpected contents of lib/vst3/${name}.vst3: [${contents}]")
  endif()
endforeach()
file(GLOB vst3_folder RELATIVE "${PREFIX}/lib/vst3" "${PREFIX}/lib/vst3/*")
list(SORT vst3_folder)
if(NOT vst3_folder STREQUAL "ratebound-stereo.vst3;ratebound.vst3")
  message(FATAL_ERROR "lib/vst3 holds [${vst3_folder}], expected the two VST3 bundles")
endif()

file(GLOB clap_folder RELATIVE "${PREFIX}/lib/clap" "${PREFIX}/lib/clap/*")
if(NOT clap_folder STREQUAL "ratebound.clap")
  message(FATAL_ERROR "lib/clap holds [${clap_folder}], expected ratebound.clap alone")
endif()

set(lv2_bundle "${PREFIX}/lib/lv2/ratebound.lv2")
file(GLOB_RECURSE lv2_contents RELATIVE "${lv2_bundle}" "${lv2_bundle}/*")
list(SORT lv2_contents)
if(NOT lv2_contents STREQUAL "manifest.ttl;ratebound-stereo.ttl;ratebound.so;ratebound.ttl")
  message(FATAL_ERROR "unexpected contents of lib/lv2/ratebound.lv2: [${lv2_contents}]")
endif()

# What is installed is stripped, with a link to the debug information kept in the build tree.
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/shipped_stripped_check.sh"
                        "${PREFIX}/lib/vst3" "${PREFIX}/lib/clap" "${lv2_bundle}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed modules are not stripped as they ship")
endif()
foreach(kept ${ARCH}-linux/ratebound.so.debug ${ARCH}-linux/ratebound-stereo.so.debug
    ${ARCH}-linux/ratebound.clap.debug
    ratebound.lv2/ratebound.so.debug)
  if(NOT EXISTS "${BUILD_DIR}/debug-symbols/${kept}")
    message(FATAL_ERROR "no debug information kept as ${BUILD_DIR}/debug-symbols/${kept}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
