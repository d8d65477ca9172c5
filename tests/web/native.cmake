# The native side of the WebAssembly module's tests (tests/web/): the scenario runner over the
# native ratebound.clap, which the Node tests compare the module with. Built in the default
# preset; scripts/stage-web.sh runs the tests.
add_executable(clap_scenarios ${CMAKE_CURRENT_LIST_DIR}/clap_scenarios.cpp
                              ${PROJECT_SOURCE_DIR}/tests/clap/clap_module.cpp
                              ${PROJECT_SOURCE_DIR}/tests/clap/test_host.cpp
                              ${PROJECT_SOURCE_DIR}/tests/clap/clap_module_posix.cpp)
target_link_libraries(clap_scenarios PRIVATE ratebound_core ${CMAKE_DL_LIBS})
target_include_directories(clap_scenarios PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(clap_scenarios PRIVATE RATEBOUND_CLAP_FILE="${RATEBOUND_CLAP_FILE}")
add_dependencies(clap_scenarios ratebound_clap)
