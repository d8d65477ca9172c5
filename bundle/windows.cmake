# The Windows module: a DLL named ratebound.vst3 in the bundle's folder for its processor
# (x86_64-win, arm64-win), entered through DllMain. It exports DllMain and GetPluginFactory
# (windows.def) and imports nothing but system DLLs: the compiler's runtime is linked in, and the
# module uses nothing of libstdc++ or winpthread.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
  set(RATEBOUND_WINDOWS_FOLDER arm64-win)
else()
  set(RATEBOUND_WINDOWS_FOLDER x86_64-win)
endif()
set(RATEBOUND_BINARY_DIR "${RATEBOUND_BUNDLE_DIR}/Contents/${RATEBOUND_WINDOWS_FOLDER}"
    CACHE INTERNAL "The bundle's platform folder, which holds the module file")
# Linked by MinGW-w64's GCC driver with libgcc static and a build id (a CodeView record in the
# debug directory, which ties the stripped DLL to its debug file); lld-link, which links the
# ARM64 module (cmake/windows-arm64-rules.cmake), takes all of that from its link rule.
set(RATEBOUND_WINDOWS_LINK_OPTIONS)
if(NOT RATEBOUND_LLD_LINK)
  set(RATEBOUND_WINDOWS_LINK_OPTIONS -static -static-libgcc -Wl,--build-id)
endif()
target_sources(ratebound PRIVATE
  ${PROJECT_SOURCE_DIR}/vst3/module_entry_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows.def)
set_target_properties(ratebound PROPERTIES
  SUFFIX .vst3
  LIBRARY_OUTPUT_DIRECTORY "${RATEBOUND_BINARY_DIR}")
target_link_options(ratebound PRIVATE ${RATEBOUND_WINDOWS_LINK_OPTIONS})

# Hosts scan C:\Program Files\Common Files\VST3 and, per user,
# %LOCALAPPDATA%\Programs\Common\VST3. A cross build installs below its prefix unless told where.
ratebound_install_bundle("Common Files/VST3" LOCALAPPDATA Programs/Common/VST3)

# The ARM64 modules, built beside this x86-64 build and joined into its bundle.
option(RATEBOUND_WINDOWS_ARM64 "Also build the ARM64 modules, ratebound.vst3's into the bundle" ON)
if(RATEBOUND_WINDOWS_ARM64 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  include(${CMAKE_CURRENT_SOURCE_DIR}/windows-arm64.cmake)
endif()
