# Included by the Windows x86-64 build's tests, which also builds the ARM64 modules
# (bundle/windows-arm64.cmake): the test host that runs them through the test PE loader is a build
# of this project for AArch64 Linux below <build>/pe-run (RATEBOUND_PE_RUN, tests/loaders/pe/), whose
# programs run under qemu. Its tests (label windows-arm64-run) are read from there into this
# tree's, as the macos preset reads its slices' tests.
include(ExternalProject)
set(pe_run_dir "${CMAKE_BINARY_DIR}/pe-run")
ExternalProject_Add(ratebound_windows_arm64_run
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${pe_run_dir}"
  PREFIX "${CMAKE_BINARY_DIR}/pe-run-steps"
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DRATEBOUND_PE_RUN=ON
    -DRATEBOUND_BUNDLE_DIR=${RATEBOUND_BUNDLE_DIR}
    -DRATEBOUND_CLAP_FILE=${RATEBOUND_ARM64_CLAP_FILE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
                --target windows_arm64_run_tests windows_arm64_run_clap_tests --parallel 2
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${pe_run_dir}/tests/loaders/pe/windows_arm64_run_tests"
                   "${pe_run_dir}/tests/loaders/pe/windows_arm64_run_clap_tests")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  "${pe_run_dir}/tests/loaders/pe/CTestTestfile.cmake")
