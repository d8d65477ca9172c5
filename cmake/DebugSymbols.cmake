# What `cmake --install` puts on a machine is stripped; the debug information stays apart. After
# every link, objcopy copies a binary's debug information into the build tree, as
# debug-symbols/<folder>/<file>.debug; the installed copy is stripped and carries a
# .gnu_debuglink to that file (besides the linker's build id), so that a debugger, or whoever
# reads a crash report, can match the two later. The release collects debug-symbols/.
include_guard(GLOBAL)

set(RATEBOUND_DEBUG_SYMBOLS_DIR "${CMAKE_BINARY_DIR}/debug-symbols"
    CACHE INTERNAL "The separated debug information of the installed binaries")

# Writes <folder>/<file>.debug below RATEBOUND_DEBUG_SYMBOLS_DIR whenever target is linked, and
# strips the copy that install() puts into destination (relative: below the install prefix).
function(ratebound_install_stripped target folder destination component)
  set(debug_dir "${RATEBOUND_DEBUG_SYMBOLS_DIR}/${folder}")
  if(APPLE)
    # Mach-O keeps no debug information in the linked file: its debug map names the objects,
    # and dsymutil gathers their DWARF into <file>.dSYM, matched to the module by UUID. The
    # installed copy loses the debug map and the local symbols; strip writes an arm64 module's
    # ad-hoc signature anew over the changed bytes, so it still runs.
    # A bundle's dSYM is named after the bundle, as Xcode names it (ratebound.vst3.dSYM).
    find_program(RATEBOUND_DSYMUTIL NAMES dsymutil-14 dsymutil)
    if(NOT CMAKE_STRIP OR NOT RATEBOUND_DSYMUTIL)
      message(FATAL_ERROR "strip and dsymutil are needed to keep ${target}'s debug information apart")
    endif()
    get_target_property(is_bundle ${target} BUNDLE)
    if(is_bundle)
      set(dsym_name "$<TARGET_BUNDLE_DIR_NAME:${target}>.dSYM")
    else()
      set(dsym_name "$<TARGET_FILE_NAME:${target}>.dSYM")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${debug_dir}"
      COMMAND "${RATEBOUND_DSYMUTIL}" -o "${debug_dir}/${dsym_name}" "$<TARGET_FILE:${target}>"
      # The debug map may name the objects relative to the build tree (cmake/macos-cross-rules.cmake).
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
      VERBATIM)
    set(strip_command "\"${CMAKE_STRIP}\" -S -x")
  else()
    if(NOT CMAKE_OBJCOPY)
      message(FATAL_ERROR "objcopy not found: needed to keep ${target}'s debug information apart")
    endif()
    set(debug_file "${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${debug_dir}"
      COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${debug_file}"
      VERBATIM)
    # The build-id note stays, and .comment (the compiler's version) goes, as in Debian's packages.
    # A PE file needs no symbol table at all (it exports through its export directory), where
    # --strip-unneeded would keep the import-library symbols.
    if(WIN32)
      set(strip_symbols --strip-all)
    else()
      set(strip_symbols --strip-unneeded)
    endif()
    set(strip_command "\"${CMAKE_OBJCOPY}\" ${strip_symbols} --remove-section=.comment
                            \"--add-gnu-debuglink=${debug_file}\"")
  endif()
  install(CODE "
    set(dir \"${destination}\")
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    set(installed \"\$ENV{DESTDIR}\${dir}/$<TARGET_FILE_NAME:${target}>\")
    message(STATUS \"Stripping: \${installed}\")
    execute_process(COMMAND ${strip_command} \"\${installed}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Could not strip \${installed}\")
    endif()"
    COMPONENT ${component})
endfunction()
