#include "host/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace loader {

namespace {

#if defined(__APPLE__)
constexpr const char* entryName = "bundleEntry";
constexpr const char* exitName = "bundleExit";
#else
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
#endif

using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();
using FactoryFunction = vst3::IPluginFactory3* (*)();

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string moduleBinaryPath(const std::string& bundlePath) {
#if defined(__APPLE__)
  return bundlePath + "/Contents/MacOS/" + bundleStem(bundlePath);
#else
  // Hosts name the platform folder after the running machine (uname -m), e.g. x86_64-linux.
  struct utsname machine;
  const std::string arch = uname(&machine) == 0 ? machine.machine : "x86_64";
  return bundlePath + "/Contents/" + arch + "-linux/" + bundleStem(bundlePath) + ".so";
#endif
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
  module->handle_ = dlopen(module->binaryPath_.c_str(), RTLD_LAZY);
  if (!module->handle_) {
    const char* reason = dlerror();
    return fail(std::string("dlopen failed: ") + (reason ? reason : module->binaryPath_));
  }

  // From here on every failure unloads through the destructor, which calls the exit if the
  // module exports one, even when the entry was missing or failed: hosts do the same, so a
  // module has to cope with an exit that follows no successful entry.
  auto missing = [&](const char* name) {
    return fail(module->binaryPath_ + ": the shared library does not export the required '" + name +
                "' function");
  };
  auto entry = reinterpret_cast<EntryFunction>(module->symbol(entryName));
  if (!entry) return missing(entryName);
  if (!module->symbol(exitName)) return missing(exitName);
  auto getFactory = reinterpret_cast<FactoryFunction>(module->symbol("GetPluginFactory"));
  if (!getFactory) return missing("GetPluginFactory");

  if (!entry(module->handle_)) {
    return fail(module->binaryPath_ + ": calling '" + entryName + "' failed");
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
    if (auto exit = reinterpret_cast<ExitFunction>(symbol(exitName))) exit();
    dlclose(handle_);
  }
}

void* LoadedModule::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace loader
