# The macOS modules: the bundle executable <name>.vst3/Contents/MacOS/<name> with the bundle's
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

# CMake makes the bundle folder <output directory>/<name>.vst3 with Contents/MacOS and
# Contents/Info.plist; PkgInfo is copied beside them. The C driver links, so that the C++ runtime
# the module does not use is not linked either.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# The bundle executable Contents/MacOS/<name>, the bundle identified as `identifier`.
function(ratebound_platform_module target name bundle_dir identifier)
  set_target_properties(${target} PROPERTIES RATEBOUND_PLATFORM_DIR "${bundle_dir}/Contents/MacOS")
  target_link_libraries(${target} PRIVATE ratebound_entry)
  get_filename_component(bundle_parent "${bundle_dir}" DIRECTORY)
  set_target_properties(${target} PROPERTIES
    BUNDLE TRUE
    BUNDLE_EXTENSION vst3
    LINKER_LANGUAGE C
    LIBRARY_OUTPUT_DIRECTORY "${bundle_parent}"
    MACOSX_BUNDLE_INFO_PLIST "${CMAKE_CURRENT_SOURCE_DIR}/Info.plist.in"
    MACOSX_BUNDLE_BUNDLE_NAME ${name}
    MACOSX_BUNDLE_GUI_IDENTIFIER ${identifier}
    MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
    # Apple reads the short version as three integers; the full four-part one is the build version.
    MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/macos.exp")
  target_link_options(${target} PRIVATE
    LINKER:-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/macos.exp
    LINKER:-dead_strip_dylibs
    # Hosts look TCharToD up by name: keep its object in the link whoever else calls it.
    LINKER:-u,_TCharToD)
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/PkgInfo" "${bundle_dir}/Contents/PkgInfo" COPYONLY)

  # Hosts scan /Library/Audio/Plug-Ins/VST3 and, per user, ~/Library/Audio/Plug-Ins/VST3.
  ratebound_install_bundle(${target} /Library/Audio/Plug-Ins/VST3 HOME Library/Audio/Plug-Ins/VST3)
  set(RATEBOUND_INSTALLED_VST3_DIR "${RATEBOUND_INSTALLED_VST3_DIR}" PARENT_SCOPE)
endfunction()
