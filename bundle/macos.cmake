# The macOS module: the bundle executable ratebound.vst3/Contents/MacOS/ratebound with the bundle's
# Info.plist and PkgInfo, entered through bundleEntry and bundleExit. On a Mac, name the slices:
# -DCMAKE_OSX_ARCHITECTURES="x86_64;arm64" for the universal file (the libraries the tests link
# must then hold both), or one of the two. Each slice is compiled on its own, so each gets its
# own ISA's kernel lanes and control register. The cross toolchains of the `macos` preset
# (cmake/macos-*.cmake) build one slice each from this same description and name no architecture.
if(NOT CMAKE_CROSSCOMPILING)
  set(unknown_architectures ${CMAKE_OSX_ARCHITECTURES})
  list(REMOVE_ITEM unknown_architectures x86_64 arm64)
  if(NOT CMAKE_OSX_ARCHITECTURES OR unknown_architectures)
    message(FATAL_ERROR "The macOS module is built for x86_64, arm64 or both: configure with "
                        "-DCMAKE_OSX_ARCHITECTURES=\"x86_64;arm64\" or one of them")
  endif()
endif()

set(RATEBOUND_BINARY_DIR "${RATEBOUND_BUNDLE_DIR}/Contents/MacOS"
    CACHE INTERNAL "The bundle's platform folder, which holds the module file")
target_link_libraries(ratebound PRIVATE ratebound_entry)

# CMake makes the bundle folder <output directory>/ratebound.vst3 with Contents/MacOS and
# Contents/Info.plist; PkgInfo is copied beside them. The C driver links, so that the C++ runtime
# the module does not use is not linked either.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
get_filename_component(bundle_parent "${RATEBOUND_BUNDLE_DIR}" DIRECTORY)
set_target_properties(ratebound PROPERTIES
  BUNDLE TRUE
  BUNDLE_EXTENSION vst3
  LINKER_LANGUAGE C
  LIBRARY_OUTPUT_DIRECTORY "${bundle_parent}"
  MACOSX_BUNDLE_INFO_PLIST "${CMAKE_CURRENT_SOURCE_DIR}/Info.plist.in"
  MACOSX_BUNDLE_BUNDLE_NAME ratebound
  MACOSX_BUNDLE_GUI_IDENTIFIER example.kelvaris.ratebound
  MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
  # Apple reads the short version as three integers; the full four-part one is the build version.
  MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/macos.exp")
target_link_options(ratebound PRIVATE
  LINKER:-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/macos.exp
  LINKER:-dead_strip_dylibs
  # Hosts look TCharToD up by name: keep its object in the link whoever else calls it.
  LINKER:-u,_TCharToD)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/PkgInfo" "${RATEBOUND_BUNDLE_DIR}/Contents/PkgInfo" COPYONLY)

# Hosts scan /Library/Audio/Plug-Ins/VST3 and, per user, ~/Library/Audio/Plug-Ins/VST3.
ratebound_install_bundle(/Library/Audio/Plug-Ins/VST3 HOME Library/Audio/Plug-Ins/VST3)
