# ratebound.component, the Audio Unit: a macOS bundle beside ratebound.vst3 and ratebound.clap
# in the build tree, entered through the factory its Info.plist names. Included from
# bundle/CMakeLists.txt on macOS, whose link settings (no C++ runtime) it shares.
add_library(ratebound_au MODULE ${PROJECT_SOURCE_DIR}/au/entry.cpp)
target_link_libraries(ratebound_au PRIVATE ratebound_au_objects ratebound_module_flags)
set(RATEBOUND_AU_FILE "${CMAKE_BINARY_DIR}/ratebound.component"
    CACHE INTERNAL "ratebound.component in the build tree")

# The imports are bound to stubs of the two frameworks that list exactly the calls the unit
# makes (bundle/macos-frameworks/): a new call fails the link until it is declared there.
set(au_frameworks ${CMAKE_CURRENT_SOURCE_DIR}/macos-frameworks)
target_link_libraries(ratebound_au PRIVATE ${au_frameworks}/CoreFoundation.tbd
                      ${au_frameworks}/AudioToolbox.tbd)

# The Info.plist's codes, name and factory come from the code's own definitions.
function(ratebound_read_define file name out)
  file(STRINGS "${file}" line REGEX "^#define ${name} \"")
  string(REGEX REPLACE "^#define ${name} \"(.*)\"$" "\\1" value "${line}")
  if(NOT value)
    message(FATAL_ERROR "${name} is not defined in ${file}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
ratebound_read_define(${PROJECT_SOURCE_DIR}/au/identity.h RATEBOUND_AU_SUBTYPE RATEBOUND_AU_SUBTYPE)
ratebound_read_define(${PROJECT_SOURCE_DIR}/au/identity.h RATEBOUND_AU_MANUFACTURER
                      RATEBOUND_AU_MANUFACTURER)
ratebound_read_define(${PROJECT_SOURCE_DIR}/au/exports.h RATEBOUND_AU_FACTORY_NAME
                      RATEBOUND_AU_FACTORY)
ratebound_read_define(${PROJECT_SOURCE_DIR}/core/product.h RATEBOUND_VENDOR_NAME vendor)
ratebound_read_define(${PROJECT_SOURCE_DIR}/core/product.h RATEBOUND_PRODUCT_NAME product)
set(RATEBOUND_AU_NAME "${vendor}: ${product}")

# AU's version has three fields, 0xMMMMmmDD; the project's has four. Major and minor keep their
# fields, and the last byte holds patch * 10 + tweak, so that 1.1.0.1 reads 1.1.1 and every
# release gives a new number: Logic keeps its validation result per version.
set(tweak ${PROJECT_VERSION_TWEAK})
if(tweak STREQUAL "")
  set(tweak 0)
endif()
if(PROJECT_VERSION_MAJOR GREATER 65535 OR PROJECT_VERSION_MINOR GREATER 255 OR
   PROJECT_VERSION_PATCH GREATER 24 OR tweak GREATER 9)
  message(FATAL_ERROR "The version ${PROJECT_VERSION} has no Audio Unit number: the patch part "
                      "must stay below 25 and the tweak part below 10")
endif()
math(EXPR RATEBOUND_AU_VERSION
     "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH} * 10 + ${tweak}")

set_target_properties(ratebound_au PROPERTIES
  PREFIX "" OUTPUT_NAME ratebound LINKER_LANGUAGE C
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
  BUNDLE TRUE
  BUNDLE_EXTENSION component
  SUFFIX ""
  MACOSX_BUNDLE_INFO_PLIST "${CMAKE_CURRENT_SOURCE_DIR}/au-Info.plist.in"
  MACOSX_BUNDLE_BUNDLE_NAME ratebound
  # Its own identifier: macOS keeps one loaded bundle per identifier.
  MACOSX_BUNDLE_GUI_IDENTIFIER example.kelvaris.ratebound.component
  MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
  MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/au-macos.exp;${au_frameworks}/CoreFoundation.tbd;${au_frameworks}/AudioToolbox.tbd")
target_link_options(ratebound_au PRIVATE
  LINKER:-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/au-macos.exp
  LINKER:-dead_strip_dylibs)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/PkgInfo" "${RATEBOUND_AU_FILE}/Contents/PkgInfo"
               COPYONLY)

# Hosts scan /Library/Audio/Plug-Ins/Components and, per user, ~/Library/Audio/Plug-Ins/Components.
set(RATEBOUND_AU_DIR "" CACHE PATH
    "Folder to install ratebound.component into (empty: the standard Components folder)")
ratebound_install_folder(au_dir "${RATEBOUND_AU_DIR}" /Library/Audio/Plug-Ins/Components HOME
                         Library/Audio/Plug-Ins/Components)
install(DIRECTORY "${RATEBOUND_AU_FILE}" DESTINATION "${au_dir}" USE_SOURCE_PERMISSIONS
        COMPONENT plugin)
ratebound_install_stripped(ratebound_au MacOS "${au_dir}/ratebound.component/Contents/MacOS"
                           plugin)
