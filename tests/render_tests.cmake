# ratebound-render end to end: the built tool run on the built bundle, its output read back with
# libsndfile and compared with the limiter's own arithmetic.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RENDER_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)

  add_executable(render_cli_tests
    render_cli_test.cpp
    render_errors_test.cpp
    render_tool.cpp
  )
  target_compile_definitions(render_cli_tests PRIVATE
    RENDER_TOOL="$<TARGET_FILE:ratebound-render>"
    RENDER_BUNDLE="${RATEBOUND_BUNDLE_DIR}")
  target_link_libraries(render_cli_tests PRIVATE
    ratebound_dsp PkgConfig::RENDER_TEST_SNDFILE GTest::gtest_main util)
  add_dependencies(render_cli_tests ratebound-render)
  gtest_discover_tests(render_cli_tests DISCOVERY_TIMEOUT 60)

  # The tool's own pieces, without running it.
  add_executable(render_unit_tests
    render_output_format_test.cpp
    render_plot_trace_test.cpp
  )
  target_link_libraries(render_unit_tests PRIVATE ratebound_render_core GTest::gtest_main)
  gtest_discover_tests(render_unit_tests DISCOVERY_TIMEOUT 60)
endif()
