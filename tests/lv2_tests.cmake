# The LV2 bundle (label `lv2`): its module's exports and libraries, its .ttl files through
# lilv's own tools, renders through lv2apply, and the lilv test host (tests/hosts/lilv), which
# also runs in the AArch64 build under qemu.
if(NOT TARGET ratebound_lv2)
  return()
endif()

set(lv2_bundle "${RATEBOUND_LV2_BUNDLE_DIR}")

ratebound_module_checks(lv2 ratebound_lv2 lv2_descriptor)
set(lv2_tests ${lv2_checks})

# lilv's tools read only the .ttl files, the same for every processor, so they run on the
# build machine in the cross build too.
find_program(RATEBOUND_LV2_VALIDATE lv2_validate)
find_program(RATEBOUND_LV2INFO lv2info)
find_program(RATEBOUND_LV2LS lv2ls)
find_program(RATEBOUND_LV2APPLY lv2apply)
if(NOT RATEBOUND_LV2_VALIDATE OR NOT RATEBOUND_LV2INFO OR NOT RATEBOUND_LV2LS OR NOT RATEBOUND_LV2APPLY)
  message(FATAL_ERROR "lilv's tools are missing: scripts/install-deps.sh installs lilv-utils and sordi")
endif()
set(lv2_tools_check ${CMAKE_CURRENT_SOURCE_DIR}/lv2_tools_check.sh)
add_test(NAME lv2_ttl_validate COMMAND ${lv2_tools_check} validate "${lv2_bundle}")
add_test(NAME lv2_info_ports COMMAND ${lv2_tools_check} info "${lv2_bundle}")
# The build tree holds exactly one LV2 bundle, of two plug-ins: users point LV2_PATH at it.
add_test(NAME lv2_ls_two_plugins COMMAND ${lv2_tools_check} list "${CMAKE_BINARY_DIR}")
list(APPEND lv2_tests lv2_ttl_validate lv2_info_ports lv2_ls_two_plugins)

# lv2apply loads the module natively; an uninstrumented host cannot load a sanitized one.
if(NOT CMAKE_CROSSCOMPILING AND NOT RATEBOUND_SANITIZED)
  add_executable(lv2_apply_tests lv2_apply_test.cpp render_tool.cpp)
  target_compile_definitions(lv2_apply_tests PRIVATE
    LV2APPLY="${RATEBOUND_LV2APPLY}"
    RATEBOUND_LV2_BUNDLE_DIR="${lv2_bundle}"
    RENDER_TOOL="$<TARGET_FILE:ratebound-render>"
    RENDER_BUNDLE="${RATEBOUND_BUNDLE_DIR}")
  target_link_libraries(lv2_apply_tests PRIVATE ratebound_dsp ratebound_render_core GTest::gtest_main)
  add_dependencies(lv2_apply_tests ratebound_lv2 ratebound ratebound-render)
  gtest_discover_tests(lv2_apply_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS lv2)
endif()

set_tests_properties(${lv2_tests} PROPERTIES LABELS lv2)

add_subdirectory(hosts/lilv)
