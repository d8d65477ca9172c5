#include "host/module_loader.h"

#include "vst3/abi/uid.h"

namespace loader {

std::string bundleStem(const std::string& bundlePath) {
  const size_t slash = bundlePath.find_last_of('/');
  std::string name = slash == std::string::npos ? bundlePath : bundlePath.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0 && name != "..") name.resize(dot);
  return name;
}

// GetPluginFactory hands out a reference of its own; the loader keeps only the one that the
// IPluginFactory query adds, and gives that back when it closes.
vst3::IPluginFactory3* LoadedModule::adoptFactory(vst3::IPluginFactory3* (*getFactory)()) {
  vst3::IPluginFactory3* factory = getFactory();
  void* queried = nullptr;
  if (factory) {
    factory->vtbl->queryInterface(factory, vst3::iidIPluginFactory.bytes, &queried);
    factory->vtbl->release(factory);
  }
  return static_cast<vst3::IPluginFactory3*>(queried);
}

}  // namespace loader
