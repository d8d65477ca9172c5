# The universal ratebound.clap, from the slices that cmake/MacosUniversal.cmake builds: each slice's
# module stripped as the .vst3's, joined with llvm-lipo, its dSYMs joined into
# debug-symbols/macos/ratebound.clap.dSYM; Info.plist and PkgInfo as bundle/clap.cmake made them.
set(clap_bundle "${CMAKE_BINARY_DIR}/ratebound.clap")
set(clap_slice_dsym "debug-symbols/MacOS/ratebound.clap.dSYM")
set(clap_stripped)
set(clap_dwarf)
foreach(arch x86_64 arm64)
  set(linked "${CMAKE_BINARY_DIR}/${arch}/ratebound.clap/Contents/MacOS/ratebound")
  set(stripped "${CMAKE_BINARY_DIR}/stripped-clap/${arch}/ratebound")
  add_custom_command(
    OUTPUT "${stripped}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/stripped-clap/${arch}"
    COMMAND ${RATEBOUND_MACHO_STRIP} -S -x -o "${stripped}" "${linked}"
    DEPENDS "${linked}"
    VERBATIM)
  list(APPEND clap_stripped "${stripped}")
  list(APPEND clap_dwarf
       "${CMAKE_BINARY_DIR}/${arch}/${clap_slice_dsym}/Contents/Resources/DWARF/ratebound")
endforeach()
set(clap_dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/ratebound.clap.dSYM")
add_custom_command(
  OUTPUT "${clap_bundle}/Contents/MacOS/ratebound" "${clap_dsym}/Contents/Resources/DWARF/ratebound"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${clap_bundle}/Contents/MacOS"
          "${clap_dsym}/Contents/Resources/DWARF"
  COMMAND ${RATEBOUND_LIPO} -create ${clap_stripped} -output "${clap_bundle}/Contents/MacOS/ratebound"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          "${CMAKE_BINARY_DIR}/arm64/${clap_slice_dsym}/Contents/Info.plist" "${clap_dsym}/Contents"
  COMMAND ${RATEBOUND_LIPO} -create ${clap_dwarf} -output "${clap_dsym}/Contents/Resources/DWARF/ratebound"
  DEPENDS ${clap_stripped} ${clap_dwarf}
  COMMENT "Joining the x86_64 and arm64 slices of ratebound.clap, and their dSYMs"
  VERBATIM)
set(clap_x86_64_contents "${CMAKE_BINARY_DIR}/x86_64/ratebound.clap/Contents")
add_custom_command(
  OUTPUT "${clap_bundle}/Contents/Info.plist" "${clap_bundle}/Contents/PkgInfo"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          "${clap_x86_64_contents}/Info.plist" "${clap_x86_64_contents}/PkgInfo" "${clap_bundle}/Contents"
  DEPENDS "${clap_x86_64_contents}/Info.plist" "${clap_x86_64_contents}/PkgInfo"
  VERBATIM)
add_custom_target(ratebound_macos_clap_bundle ALL
  DEPENDS "${clap_bundle}/Contents/MacOS/ratebound" "${clap_dsym}/Contents/Resources/DWARF/ratebound"
          "${clap_bundle}/Contents/Info.plist" "${clap_bundle}/Contents/PkgInfo")
