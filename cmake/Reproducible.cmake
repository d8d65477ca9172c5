# With RATEBOUND_SOURCE_PREFIX set (the release does), the source and build folders are
# compiled in under fixed names instead of their own (debug information, __FILE__), so that two
# checkouts in different folders build the same bytes. A build folder inside the source folder
# is covered by the first map already.
set(RATEBOUND_SOURCE_PREFIX "" CACHE STRING
    "Name for the source folder in what the build compiles in (empty: its real path)")
if(RATEBOUND_SOURCE_PREFIX)
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${RATEBOUND_SOURCE_PREFIX}"
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=${RATEBOUND_SOURCE_PREFIX}/build")
endif()
