# Checks of the cross-built universal macOS bundle (cmake/MacosUniversal.cmake): read from the
# bytes on disk, and each slice's own code run through the test Mach-O loader (tests/loaders/macho/).
set(macos_check ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/macos_bundle_check.py)
set(macos_tools LLVM_LIPO=${RATEBOUND_LIPO} LLVM_OTOOL=${RATEBOUND_OTOOL}
    LLVM_OBJDUMP=${RATEBOUND_OBJDUMP} LLVM_DWARFDUMP=${RATEBOUND_DWARFDUMP}
    LLVM_SYMBOLIZER=${RATEBOUND_SYMBOLIZER})

add_test(NAME macos_bundle COMMAND ${macos_check} bundle "${bundle}" "${PROJECT_VERSION}")
# x86-64 back to macOS 10.13, as compiled (cmake/macos-x86_64.cmake); arm64 from macOS 11 on.
add_test(NAME macos_slice_x86_64 COMMAND ${macos_check} slice "${bundle}" x86_64 10.13)
add_test(NAME macos_slice_arm64 COMMAND ${macos_check} slice "${bundle}" arm64 11.0)
# The dSYM kept apart for crash reports belongs to these very slices.
add_test(NAME macos_dsym COMMAND ${macos_check} dsym "${bundle}" "${dsym}")
set_tests_properties(macos_bundle macos_slice_x86_64 macos_slice_arm64 macos_dsym PROPERTIES
  ENVIRONMENT "${macos_tools}")

# ratebound-stereo.vst3 from the same slices, checked the same way.
add_test(NAME macos_stereo_bundle COMMAND ${macos_check} bundle "${stereo_bundle}" "${PROJECT_VERSION}")
add_test(NAME macos_stereo_slice_x86_64 COMMAND ${macos_check} slice "${stereo_bundle}" x86_64 10.13)
add_test(NAME macos_stereo_slice_arm64 COMMAND ${macos_check} slice "${stereo_bundle}" arm64 11.0)
add_test(NAME macos_stereo_dsym COMMAND ${macos_check} dsym "${stereo_bundle}" "${stereo_dsym}")
set_tests_properties(macos_stereo_bundle macos_stereo_slice_x86_64 macos_stereo_slice_arm64
  macos_stereo_dsym PROPERTIES ENVIRONMENT "${macos_tools}")

# ratebound.clap from the same slices, checked the same way.
add_test(NAME macos_clap_bundle COMMAND ${macos_check} bundle "${clap_bundle}" "${PROJECT_VERSION}")
add_test(NAME macos_clap_slice_x86_64
  COMMAND ${macos_check} slice "${clap_bundle}" x86_64 10.13 "${PROJECT_VERSION}")
add_test(NAME macos_clap_slice_arm64
  COMMAND ${macos_check} slice "${clap_bundle}" arm64 11.0 "${PROJECT_VERSION}")
add_test(NAME macos_clap_dsym COMMAND ${macos_check} dsym "${clap_bundle}" "${clap_dsym}")
set_tests_properties(macos_clap_bundle macos_clap_slice_x86_64 macos_clap_slice_arm64
  macos_clap_dsym PROPERTIES ENVIRONMENT "${macos_tools}")

# ratebound.component, the Audio Unit, from the same slices: its Info.plist's AudioComponents
# entry, the factory alone exported, and only the known framework calls imported.
add_test(NAME macos_au_bundle COMMAND ${macos_check} bundle "${au_bundle}" "${PROJECT_VERSION}")
add_test(NAME macos_au_slice_x86_64 COMMAND ${macos_check} slice "${au_bundle}" x86_64 10.13)
add_test(NAME macos_au_slice_arm64 COMMAND ${macos_check} slice "${au_bundle}" arm64 11.0)
add_test(NAME macos_au_dsym COMMAND ${macos_check} dsym "${au_bundle}" "${au_dsym}")
set_tests_properties(macos_au_bundle macos_au_slice_x86_64 macos_au_slice_arm64 macos_au_dsym
  PROPERTIES ENVIRONMENT "${macos_tools}" LABELS au)

# The end-to-end tests on each slice, macos_run_x86_64_* and macos_run_arm64_* (label
# macos-run), and our CLAP host's tests on each slice of ratebound.clap, macos_run_<slice>_clap_*,
# are those the test hosts' builds discovered: their test lists are read from there, and so are
# those of our Audio Unit host on each slice of ratebound.component, macos_run_<slice>_au_*
# (labels macos-run and au). Then the proof that each catches a broken slice: a factory that is
# null, a skipped rebase, an import without a stand-in.
if(NOT run_slices)
  return()
endif()
find_program(RATEBOUND_QEMU_AARCH64 qemu-aarch64 REQUIRED)
# The cross toolchain's C library with its loader (see cmake/aarch64-linux-gnu.cmake).
set(run_arm64_emulator ${RATEBOUND_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
foreach(slice ${run_slices})
  set(run_dir "${CMAKE_BINARY_DIR}/run-${slice}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               "${run_dir}/tests/loaders/macho/CTestTestfile.cmake"
               "${run_dir}/tests/au/CTestTestfile.cmake")
  add_test(NAME macos_run_${slice}_catches_faults
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/loaders/macho/fault_check.py "${bundle}" ${slice}
            "${CMAKE_BINARY_DIR}/fault-check-${slice}" -- ${run_${slice}_emulator}
            "${run_dir}/tests/loaders/macho/macos_run_tests")
  add_test(NAME macos_run_${slice}_clap_catches_faults
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/loaders/macho/fault_check.py "${clap_bundle}"
            ${slice} "${CMAKE_BINARY_DIR}/fault-check-clap-${slice}" -- ${run_${slice}_emulator}
            "${run_dir}/tests/loaders/macho/macos_run_clap_tests")
  add_test(NAME macos_run_${slice}_au_catches_faults
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/loaders/macho/fault_check.py
            "${au_bundle}" ${slice} "${CMAKE_BINARY_DIR}/fault-check-au-${slice}" --
            ${run_${slice}_emulator} "${run_dir}/tests/au/macos_run_au_tests")
  set_tests_properties(macos_run_${slice}_catches_faults macos_run_${slice}_clap_catches_faults
    PROPERTIES LABELS macos-run)
  # The copies of ratebound.vst3 have no stereo bundle beside them: the stereo tests take this one.
  set_tests_properties(macos_run_${slice}_catches_faults PROPERTIES
    ENVIRONMENT RATEBOUND_TEST_STEREO_BUNDLE=${stereo_bundle})
  set_tests_properties(macos_run_${slice}_au_catches_faults PROPERTIES LABELS "macos-run;au")
endforeach()
# And that they catch a broken adapter: one x86-64 slice build of a copy of the source, each
# fault a one-line patch of au/, rebuilt and run by the x86-64 AU tests (tests/au/fault_builds.py).
if("x86_64" IN_LIST run_slices)
  add_test(NAME macos_run_x86_64_au_catches_broken_builds
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/au/fault_builds.py
            "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/fault-builds-au" "${RATEBOUND_ZIG_DIR}" --
            "${CMAKE_BINARY_DIR}/run-x86_64/tests/au/macos_run_au_tests")
  set_tests_properties(macos_run_x86_64_au_catches_broken_builds PROPERTIES
    LABELS "macos-run;au" TIMEOUT 600)
endif()
