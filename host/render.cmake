# ratebound-render: a command-line host that runs audio files or test signals through a VST3
# bundle and writes the result, a plot of it, or what the plug-in reports.
find_package(CLI11 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

if(NOT DEFINED RATEBOUND_BUNDLE_DIR)
  set(RATEBOUND_BUNDLE_DIR "${CMAKE_BINARY_DIR}/ratebound.vst3")
endif()

# Everything but main, so the tests can link the pieces they check on their own.
add_library(ratebound_render_core STATIC
  render/audio_file.cpp
  render/audio_format.cpp
  render/automation.cpp
  render/host_application.cpp
  render/options.cpp
  render/parameter_changes.cpp
  render/paths.cpp
  render/pending_file.cpp
  render/plot.cpp
  render/plot_trace.cpp
  render/plugin_info.cpp
  render/plugin_instance.cpp
  render/progress_bar.cpp
  render/render.cpp
  render/signal_generator.cpp
  render/state_stream.cpp
  render/number_format.cpp
)
target_include_directories(ratebound_render_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(ratebound_render_core PRIVATE RATEBOUND_VERSION="${PROJECT_VERSION}")
target_link_libraries(ratebound_render_core PUBLIC
  ratebound_loader CLI11::CLI11 PkgConfig::SNDFILE PkgConfig::CAIRO PkgConfig::FONTCONFIG m)

add_executable(ratebound-render render/main.cpp)
# The bundle to load when none is installed beside the tool: this build's, unless a package
# names its installed one (the build tree's path would tie the binary to the folder it was built in).
set(RATEBOUND_RENDER_DEFAULT_BUNDLE "${RATEBOUND_BUNDLE_DIR}" CACHE STRING
    "The bundle ratebound-render loads when none is installed beside it")
target_compile_definitions(ratebound-render PRIVATE
  RATEBOUND_DEFAULT_BUNDLE="${RATEBOUND_RENDER_DEFAULT_BUNDLE}")
target_link_libraries(ratebound-render PRIVATE ratebound_render_core)
if(TARGET ratebound)
  # Building the tool builds the plug-in it loads by default.
  add_dependencies(ratebound-render ratebound)
endif()
install(TARGETS ratebound-render RUNTIME DESTINATION bin)
install(FILES render/ratebound-render.1 DESTINATION share/man/man1)
include(${PROJECT_SOURCE_DIR}/cmake/DebugSymbols.cmake)
ratebound_install_stripped(ratebound-render bin bin Unspecified)
