# Link rules of the Windows on ARM64 toolchain (windows-arm64.cmake), read after CMake's own
# rules for MinGW: modules are linked by lld-link-14 itself in its MinGW mode, with what Zig's own
# link of a DLL passes (the -INCLUDE and -ALTERNATENAME options, the startup object and the
# libraries, of which only kernel32 and msvcrt are system DLLs), /Brepro for a PE time stamp that
# is a hash of the file, DWARF kept for the separate debug file (and a CodeView record with the
# build id in the debug directory), and any linker warning an error. The .def file names the
# exports; the import library, which nothing uses, stays beside the objects rather than in the
# bundle. Libraries are named as files (m becomes m.lib, found in the runtime folder). exp and log
# are msvcrt.dll's, as a MinGW link for ARM64 takes them and as the other platforms' modules take
# their C library's: Zig's compiler runtime, linked whole, defines them too (weakly, from old
# fdlibm code that is off by one ulp for some arguments, log(48) among them), and without the two
# -INCLUDEs its definitions win over the import library's.
foreach(lang C CXX)
  set(CMAKE_${lang}_CREATE_SHARED_MODULE
      "\"${RATEBOUND_LLD_LINK}\" /lldmingw /Brepro /machine:arm64 /dll /nologo /debug:dwarf \"/implib:<OBJECT_DIR>/unused.lib\" /WX -INCLUDE:_tls_index -INCLUDE:__imp_exp -INCLUDE:__imp_log -ALTERNATENAME:__image_base__=__ImageBase -ALTERNATENAME:_DllMainCRTStartup=DllMainCRTStartup \"/libpath:${RATEBOUND_MINGW_RUNTIME_DIR}\" <LINK_FLAGS> /out:<TARGET> <OBJECTS> <LINK_LIBRARIES> dllcrt2.obj mingw32.lib mingwex.lib msvcrt-os.lib compiler_rt.lib kernel32.lib msvcrt.lib")
  set(CMAKE_${lang}_CREATE_SHARED_LIBRARY "${CMAKE_${lang}_CREATE_SHARED_MODULE}")
  set(CMAKE_${lang}_STANDARD_LIBRARIES "")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG "")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP "")
  set(CMAKE_${lang}_LINK_FLAGS "")
  set(CMAKE_${lang}_VERBOSE_FLAG "-v")
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> <TARGET>")
endforeach()
set(CMAKE_LINK_DEF_FILE_FLAG "/def:")
set(CMAKE_LINK_LIBRARY_FLAG "")
set(CMAKE_LINK_LIBRARY_SUFFIX ".lib")
