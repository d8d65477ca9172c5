# Code that ends up in the plug-in module: no exceptions, no RTTI, no guarded statics (so no C++
# runtime is needed at load time), and nothing visible unless it is marked for export.
add_library(ratebound_module_flags INTERFACE)
target_compile_options(ratebound_module_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -fvisibility-inlines-hidden>
  -fvisibility=hidden)
target_include_directories(ratebound_module_flags INTERFACE ${PROJECT_SOURCE_DIR})
