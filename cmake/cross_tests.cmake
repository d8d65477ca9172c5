# Tests of a cross build: GoogleTest compiled for the target from Debian's sources (libgtest-dev
# holds native libraries only), and every test executable run under CMAKE_CROSSCOMPILING_EMULATOR.
set(RATEBOUND_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${RATEBOUND_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

if(NOT WIN32)
  return()  # under qemu, discovery runs the executables as quickly as natively
endif()

# Discovery would start every test executable once more at build time; under wine that is slow and
# fragile. For Windows each executable is one test instead; its output still lists every case.
# The arguments that matter for running (prefix and suffix, extra arguments, working directory,
# test properties) are kept, the discovery-only ones ignored.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES")
  set(name "${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}")
  if(arg_WORKING_DIRECTORY)
    add_test(NAME "${name}" COMMAND ${target} ${arg_EXTRA_ARGS} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  else()
    add_test(NAME "${name}" COMMAND ${target} ${arg_EXTRA_ARGS})
  endif()
  if(arg_PROPERTIES)
    set_tests_properties("${name}" PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
