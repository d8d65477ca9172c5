# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DARCH=<uname -m> -P module_install_check.cmake
# Installing the plug-in component puts the whole bundle into <prefix>/lib/vst3, laid out as
# hosts expect it, ratebound.clap into <prefix>/lib/clap and the LV2 bundle into <prefix>/lib/lv2,
# every module stripped.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component plugin
                        --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file
    lib/vst3/ratebound.vst3/Contents/${ARCH}-linux/ratebound.so
    lib/vst3/ratebound.vst3/Contents/Resources/moduleinfo.json)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE stray RELATIVE "${PREFIX}/lib/vst3/ratebound.vst3" "${PREFIX}/lib/vst3/ratebound.vst3/*")
list(SORT stray)
if(NOT stray STREQUAL "Contents/Resources/moduleinfo.json;Contents/${ARCH}-linux/ratebound.so")
  message(FATAL_ERROR "unexpected bundle contents: ${stray}")
endif()

file(GLOB clap_folder RELATIVE "${PREFIX}/lib/clap" "${PREFIX}/lib/clap/*")
if(NOT clap_folder STREQUAL "ratebound.clap")
  message(FATAL_ERROR "lib/clap holds [${clap_folder}], expected ratebound.clap alone")
endif()

set(lv2_bundle "${PREFIX}/lib/lv2/ratebound.lv2")
file(GLOB_RECURSE lv2_contents RELATIVE "${lv2_bundle}" "${lv2_bundle}/*")
list(SORT lv2_contents)
if(NOT lv2_contents STREQUAL "manifest.ttl;ratebound.so;ratebound.ttl")
  message(FATAL_ERROR "unexpected contents of lib/lv2/ratebound.lv2: [${lv2_contents}]")
endif()

# What is installed is stripped, with a link to the debug information kept in the build tree.
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/shipped_stripped_check.sh"
                        "${PREFIX}/lib/vst3/ratebound.vst3" "${PREFIX}/lib/clap" "${lv2_bundle}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed modules are not stripped as they ship")
endif()
foreach(kept ${ARCH}-linux/ratebound.so.debug ${ARCH}-linux/ratebound.clap.debug
    ratebound.lv2/ratebound.so.debug)
  if(NOT EXISTS "${BUILD_DIR}/debug-symbols/${kept}")
    message(FATAL_ERROR "no debug information kept as ${BUILD_DIR}/debug-symbols/${kept}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
