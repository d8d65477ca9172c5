#include "host/module_loader.h"

#include <windows.h>

namespace loader {

namespace {

// Both optional: hosts call InitDll after loading and ExitDll before unloading when they exist.
using InitFunction = bool (*)();
using ExitFunction = bool (*)();
using FactoryFunction = vst3::IPluginFactory3* (*)();

// The bundle folder's own name, extension included: on Windows the DLL inside keeps the .vst3 name.
std::string bundleFolderName(const std::string& bundlePath) {
  const size_t separator = bundlePath.find_last_of("\\/");
  return separator == std::string::npos ? bundlePath : bundlePath.substr(separator + 1);
}

bool isDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string moduleBinaryPath(const std::string& bundlePath) {
  return bundlePath + "\\Contents\\x86_64-win\\" + bundleFolderName(bundlePath);
}

std::unique_ptr<LoadedModule> LoadedModule::open(const std::string& bundlePath,
                                                 std::string* error) {
  auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return std::unique_ptr<LoadedModule>();
  };
  if (!isDirectory(bundlePath)) return fail("'" + bundlePath + "' is not a VST3 bundle directory");

  std::unique_ptr<LoadedModule> module(new LoadedModule());
  module->binaryPath_ = moduleBinaryPath(bundlePath);
  // The system runs DllMain's process attach inside this call; a FALSE from it fails the load.
  module->handle_ = LoadLibraryA(module->binaryPath_.c_str());
  if (!module->handle_) {
    return fail("LoadLibrary failed for " + module->binaryPath_ + ": error " +
                std::to_string(GetLastError()));
  }

  // From here on every failure unloads through the destructor, which calls ExitDll if the module
  // exports one, as hosts do after a failed load too.
  auto getFactory = reinterpret_cast<FactoryFunction>(module->symbol("GetPluginFactory"));
  if (!getFactory) {
    return fail(module->binaryPath_ +
                ": the dll does not export the required 'GetPluginFactory' function");
  }
  if (auto init = reinterpret_cast<InitFunction>(module->symbol("InitDll")); init && !init()) {
    return fail(module->binaryPath_ + ": calling 'InitDll' failed");
  }

  module->factory_ = adoptFactory(getFactory);
  if (!module->factory_) {
    return fail(module->binaryPath_ + ": calling 'GetPluginFactory' returned nullptr");
  }
  return module;
}

LoadedModule::~LoadedModule() {
  if (factory_) factory_->vtbl->release(factory_);
  if (handle_) {
    if (auto exit = reinterpret_cast<ExitFunction>(symbol("ExitDll"))) exit();
    FreeLibrary(static_cast<HMODULE>(handle_));
  }
}

void* LoadedModule::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace loader
