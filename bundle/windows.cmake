# The Windows module: a DLL named ratebound.vst3 in the bundle's folder for its processor
# (x86_64-win, arm64-win), entered through DllMain. It exports DllMain and GetPluginFactory
# (windows.def) and imports nothing but system DLLs: the compiler's runtime is linked in, and the
# module uses nothing of libstdc++ or winpthread.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
  set(RATEBOUND_WINDOWS_FOLDER arm64-win)
else()
  set(RATEBOUND_WINDOWS_FOLDER x86_64-win)
endif()
# Linked by MinGW-w64's GCC driver with libgcc static and a build id (a CodeView record in the
# debug directory, which ties the stripped DLL to its debug file); lld-link, which links the
# ARM64 module (cmake/windows-arm64-rules.cmake), takes all of that from its link rule.
set(RATEBOUND_WINDOWS_LINK_OPTIONS)
if(NOT RATEBOUND_LLD_LINK)
  set(RATEBOUND_WINDOWS_LINK_OPTIONS -static -static-libgcc -Wl,--build-id)
endif()

# The module file <name>.vst3 in the bundle's Contents/<folder>.
function(ratebound_platform_module target name bundle_dir identifier)
  set(binary_dir "${bundle_dir}/Contents/${RATEBOUND_WINDOWS_FOLDER}")
  set_target_properties(${target} PROPERTIES RATEBOUND_PLATFORM_DIR "${binary_dir}")
  target_sources(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/vst3/module_entry_windows.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/windows.def)
  set_target_properties(${target} PROPERTIES
    SUFFIX .vst3
    LIBRARY_OUTPUT_DIRECTORY "${binary_dir}")
  target_link_options(${target} PRIVATE ${RATEBOUND_WINDOWS_LINK_OPTIONS})

  # Hosts scan C:\Program Files\Common Files\VST3 and, per user,
  # %LOCALAPPDATA%\Programs\Common\VST3. A cross build installs below its prefix unless told where.
  ratebound_install_bundle(${target} "Common Files/VST3" LOCALAPPDATA Programs/Common/VST3)
  set(RATEBOUND_INSTALLED_VST3_DIR "${RATEBOUND_INSTALLED_VST3_DIR}" PARENT_SCOPE)
endfunction()
