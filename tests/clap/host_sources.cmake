# Our CLAP host's own sources and tests, without the loader that opens the module: the native
# build (tests/clap/) pairs them with dlopen or LoadLibrary, the macOS and Windows-on-Arm test
# hosts (tests/loaders/) with their loaders. One list, so that every platform runs every test.
set(RATEBOUND_CLAP_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clap_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vst3_side.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_catalogue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_params_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_lifecycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_modulation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clap_stereo_test.cpp)
