# Cross build of the macOS module's x86-64 slice on Linux (see macos-cross.cmake). Compiled with
# macOS 10.13 as the deployment target against the macOS 11 headers, as Xcode does with a newer
# SDK: the compiler refuses any call newer than 10.13, so 10.13 is a checked minimum.
set(RATEBOUND_MACOS_ARCH x86_64)
set(RATEBOUND_MACOS_TARGET x86_64-macos.10.13)
set(RATEBOUND_MACOS_MINIMUM 10.13)
include(${CMAKE_CURRENT_LIST_DIR}/macos-cross.cmake)
