# A small LV2 host on Debian's liblilv (label `lv2`): built for the target, so in the AArch64
# build it loads the aarch64 bundle under qemu through liblilv-dev:arm64. lilv is the host's
# library; nothing of it enters the module.
find_path(RATEBOUND_LILV_INCLUDE_DIR lilv/lilv.h PATH_SUFFIXES lilv-0)
find_library(RATEBOUND_LILV_LIBRARY lilv-0)
if(NOT RATEBOUND_LILV_INCLUDE_DIR OR NOT RATEBOUND_LILV_LIBRARY)
  message(FATAL_ERROR "liblilv-dev for ${CMAKE_SYSTEM_PROCESSOR} is missing: "
                      "scripts/install-deps.sh installs it")
endif()

add_executable(lv2_lilv_host_tests lilv_host_test.cpp)
target_include_directories(lv2_lilv_host_tests PRIVATE
  ${PROJECT_SOURCE_DIR} ${RATEBOUND_LILV_INCLUDE_DIR} ${RATEBOUND_LV2_INCLUDE_DIR})
target_compile_definitions(lv2_lilv_host_tests PRIVATE
  RATEBOUND_LV2_BUNDLE_DIR="${RATEBOUND_LV2_BUNDLE_DIR}")
target_link_libraries(lv2_lilv_host_tests PRIVATE
  ratebound_dsp ${RATEBOUND_LILV_LIBRARY} GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(lv2_lilv_host_tests ratebound_lv2)
gtest_discover_tests(lv2_lilv_host_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS lv2)
