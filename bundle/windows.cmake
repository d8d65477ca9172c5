# The Windows module: a DLL named ratebound.vst3 in the bundle's x86_64-win folder, entered through
# DllMain. It exports DllMain and GetPluginFactory (windows.def) and imports nothing but system DLLs:
# libgcc is linked in, and the module uses nothing of libstdc++ or winpthread.
set(RATEBOUND_BINARY_DIR "${RATEBOUND_BUNDLE_DIR}/Contents/x86_64-win"
    CACHE INTERNAL "The bundle's platform folder, which holds the module file")
target_sources(ratebound PRIVATE
  ${PROJECT_SOURCE_DIR}/vst3/module_entry_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows.def)
set_target_properties(ratebound PROPERTIES
  SUFFIX .vst3
  LIBRARY_OUTPUT_DIRECTORY "${RATEBOUND_BINARY_DIR}")
# The build id (a CodeView record in the debug directory) ties the stripped DLL to its debug file.
target_link_options(ratebound PRIVATE -static -static-libgcc -Wl,--build-id)

# Hosts scan C:\Program Files\Common Files\VST3 and, per user,
# %LOCALAPPDATA%\Programs\Common\VST3. A cross build installs below its prefix unless told where.
ratebound_install_bundle("Common Files/VST3" LOCALAPPDATA Programs/Common/VST3)
