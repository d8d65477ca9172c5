# WebAssembly (wasm32) with Debian's clang-14 and wasm-ld-14, the C library of wasi-libc and the
# headers of libc++-14-dev-wasm32 (for <concepts> and <bit>; nothing of libc++ is linked). No
# program built here runs on this machine: Node runs the modules (tests/web/).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# wasi-libc lives in Debian's multiarch folders: /usr/include/wasm32-wasi, /usr/lib/wasm32-wasi.
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# The compiler checks link a program: as a WASI command, which the C library provides.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
