# ratebound.clap, the CLAP module: one file on Linux (a shared object) and Windows (a DLL), a
# bundle folder on macOS, beside ratebound.vst3 in the build tree. Included from
# bundle/CMakeLists.txt, whose link settings (no C++ runtime) it shares.
add_library(ratebound_clap MODULE ${PROJECT_SOURCE_DIR}/clap/entry.cpp)
target_link_libraries(ratebound_clap PRIVATE ratebound_clap_objects ratebound_module_flags)
set_target_properties(ratebound_clap PROPERTIES
  PREFIX "" OUTPUT_NAME ratebound SUFFIX .clap LINKER_LANGUAGE C
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
set(RATEBOUND_CLAP_FILE "${CMAKE_BINARY_DIR}/ratebound.clap"
    CACHE INTERNAL "ratebound.clap in the build tree: the file, or the bundle folder on macOS")

# Where `cmake --install` puts it: RATEBOUND_CLAP_DIR if given, else with RATEBOUND_INSTALL_USER
# the user's CLAP folder, else the system-wide one (relative: below the install prefix).
set(RATEBOUND_CLAP_DIR "" CACHE PATH
    "Folder to install ratebound.clap into (empty: the platform's standard CLAP folder)")
function(ratebound_clap_folder out system_dir home_variable user_subdir)
  ratebound_install_folder(dir "${RATEBOUND_CLAP_DIR}" "${system_dir}" ${home_variable}
                           "${user_subdir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

if(WIN32)
  target_sources(ratebound_clap PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/clap-windows.def)
  target_link_options(ratebound_clap PRIVATE ${RATEBOUND_WINDOWS_LINK_OPTIONS})
  # Hosts scan %COMMONPROGRAMFILES%\CLAP and, per user, %LOCALAPPDATA%\Programs\Common\CLAP.
  ratebound_clap_folder(clap_dir "Common Files/CLAP" LOCALAPPDATA Programs/Common/CLAP)
  install(TARGETS ratebound_clap LIBRARY DESTINATION "${clap_dir}" COMPONENT plugin)
  ratebound_install_stripped(ratebound_clap ${RATEBOUND_WINDOWS_FOLDER} "${clap_dir}" plugin)
elseif(APPLE)
  set_target_properties(ratebound_clap PROPERTIES
    BUNDLE TRUE
    BUNDLE_EXTENSION clap
    SUFFIX ""
    MACOSX_BUNDLE_INFO_PLIST "${CMAKE_CURRENT_SOURCE_DIR}/Info.plist.in"
    MACOSX_BUNDLE_BUNDLE_NAME ratebound
    # Not the .vst3 bundle's identifier: macOS keeps one loaded bundle per identifier.
    MACOSX_BUNDLE_GUI_IDENTIFIER example.kelvaris.ratebound.clap
    MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
    MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/clap-macos.exp")
  target_link_options(ratebound_clap PRIVATE
    LINKER:-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/clap-macos.exp
    LINKER:-dead_strip_dylibs)
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/PkgInfo" "${RATEBOUND_CLAP_FILE}/Contents/PkgInfo"
                 COPYONLY)
  # Hosts scan /Library/Audio/Plug-Ins/CLAP and, per user, ~/Library/Audio/Plug-Ins/CLAP.
  ratebound_clap_folder(clap_dir /Library/Audio/Plug-Ins/CLAP HOME Library/Audio/Plug-Ins/CLAP)
  install(DIRECTORY "${RATEBOUND_CLAP_FILE}" DESTINATION "${clap_dir}" USE_SOURCE_PERMISSIONS
          COMPONENT plugin)
  ratebound_install_stripped(ratebound_clap MacOS "${clap_dir}/ratebound.clap/Contents/MacOS"
                             plugin)
else()
  set_target_properties(ratebound_clap PROPERTIES
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/clap-linux.map")
  target_link_options(ratebound_clap PRIVATE
    -static-libgcc
    -Wl,-z,defs
    -Wl,--as-needed
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/clap-linux.map)
  # Hosts scan /usr/lib/clap and, per user, ~/.clap (and CLAP_PATH).
  ratebound_clap_folder(clap_dir lib/clap HOME .clap)
  install(TARGETS ratebound_clap LIBRARY DESTINATION "${clap_dir}" COMPONENT plugin)
  ratebound_install_stripped(ratebound_clap ${CMAKE_SYSTEM_PROCESSOR}-linux "${clap_dir}" plugin)
endif()
