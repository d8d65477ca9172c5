# Cross build of the macOS module's arm64 (Apple Silicon) slice on Linux (see macos-cross.cmake).
# macOS 11 is the first release for Apple Silicon.
set(RATEBOUND_MACOS_ARCH arm64)
set(RATEBOUND_MACOS_TARGET aarch64-macos.11.0)
set(RATEBOUND_MACOS_MINIMUM 11.0)
include(${CMAKE_CURRENT_LIST_DIR}/macos-cross.cmake)
