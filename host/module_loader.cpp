#include "host/module_loader.h"

#include "vst3/abi/uid.h"

namespace loader {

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
