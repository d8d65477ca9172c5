# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DARCH=<uname -m> -P module_install_check.cmake
# Installing the plug-in component puts the whole bundle into <prefix>/lib/vst3, laid out as
# hosts expect it.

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
file(REMOVE_RECURSE "${PREFIX}")
