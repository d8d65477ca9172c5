# Link rules of the macOS cross toolchains (macos-cross.cmake), read after CMake's own Darwin
# rules: modules are linked by ld64.lld itself, so options given as LINKER:... reach it as they
# are, and archives are written by llvm-ar in the Darwin format. Any linker warning fails the link
# (one would be an object built for a newer macOS than the slice's minimum). The debug map, from
# which dsymutil gathers the objects' debug information into a dSYM, names each object relative
# to the build tree (-oso_prefix) and with time 0 (ZERO_AR_DATE), so that it, and the UUID hashed
# over it, do not depend on where or when the slice was built. One thread: lld hashes the file for
# its UUID in one piece per thread, so the UUID would follow the machine's core count.
foreach(lang C CXX)
  set(CMAKE_${lang}_CREATE_SHARED_MODULE
      "\"${CMAKE_COMMAND}\" -E env ZERO_AR_DATE=1 \"${RATEBOUND_LD64}\" -arch ${RATEBOUND_MACOS_ARCH} -platform_version macos ${RATEBOUND_MACOS_MINIMUM} ${RATEBOUND_MACOS_SDK_VERSION} -bundle -syslibroot \"${RATEBOUND_MACOS_SYSROOT}\" -fatal_warnings -oso_prefix \"${CMAKE_BINARY_DIR}/\" --threads=1 <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> -lSystem")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG "")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP "")
  set(CMAKE_${lang}_LINK_FLAGS "")
  # Zig refuses linker options when it only compiles, as CMake's compiler checks do.
  set(CMAKE_${lang}_VERBOSE_FLAG "-v")
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qc --format=darwin <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> q --format=darwin <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> <TARGET>")
endforeach()
