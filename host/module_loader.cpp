#include "host/module_loader.h"

#include <filesystem>

#include "vst3/abi/uid.h"

namespace loader {

namespace {

using FactoryFunction = vst3::IPluginFactory3* (*)();

}  // namespace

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

std::unique_ptr<LoadedModule> LoadedModule::open(const std::string& bundlePath,
                                                 std::string* error) {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::unique_ptr<LoadedModule>();
  };
  std::error_code ignored;
  if (!std::filesystem::is_directory(bundlePath, ignored))
    return fail("'" + bundlePath + "' is not a VST3 bundle directory");

  std::unique_ptr<LoadedModule> module(new LoadedModule());
  module->binaryPath_ = moduleBinaryPath(bundlePath);
  std::string reason;
  module->handle_ = loadBinary(module->binaryPath_, &reason);
  if (!module->handle_) return fail(reason);

  // From here on every failure unloads through the destructor, which calls the exit if the
  // module exports one, even when the entry was missing or failed: hosts do the same, so a
  // module has to cope with an exit that follows no successful entry.
  auto getFactory = reinterpret_cast<FactoryFunction>(module->symbol("GetPluginFactory"));
  if (!getFactory) {
    return fail(module->binaryPath_ +
                ": the module does not export the required 'GetPluginFactory' function");
  }
  if (std::string problem = module->enter(); !problem.empty())
    return fail(module->binaryPath_ + ": " + problem);

  module->factory_ = adoptFactory(getFactory);
  if (!module->factory_) {
    return fail(module->binaryPath_ + ": calling 'GetPluginFactory' returned nullptr");
  }
  return module;
}

LoadedModule::~LoadedModule() {
  if (factory_) factory_->vtbl->release(factory_);
  if (handle_) {
    leave();
    unloadBinary(handle_);
  }
}

void* LoadedModule::symbol(const char* name) const {
  return handle_ ? findSymbol(handle_, name) : nullptr;
}

}  // namespace loader
