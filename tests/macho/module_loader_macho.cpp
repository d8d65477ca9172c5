// The loader's interface over the test Mach-O loader: the tests that drive a bundle through
// loader::LoadedModule run, unchanged, against the macOS slice of this processor. It takes the
// place of module_loader_posix.cpp in the test builds of tests/macho/.
#include "host/module_loader.h"

#include <sys/stat.h>

#include "tests/macho/image.h"

namespace loader {

namespace {

using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();
using FactoryFunction = vst3::IPluginFactory3* (*)();

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

macho::Image* image(void* handle) { return static_cast<macho::Image*>(handle); }

}  // namespace

std::string moduleBinaryPath(const std::string& bundlePath) {
  return bundlePath + "/Contents/MacOS/" + bundleStem(bundlePath);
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
  std::string reason;
  module->handle_ = macho::Image::load(module->binaryPath_, &reason).release();
  if (!module->handle_) return fail("Mach-O load failed: " + reason);

  // As in a host on a Mac: a missing entry point or a failed entry unloads again, and the exit
  // runs whenever the module exports one.
  auto missing = [&](const char* name) {
    return fail(module->binaryPath_ + ": the bundle does not export the required '" + name +
                "' function");
  };
  auto entry = reinterpret_cast<EntryFunction>(module->symbol("bundleEntry"));
  if (!entry) return missing("bundleEntry");
  if (!module->symbol("bundleExit")) return missing("bundleExit");
  auto getFactory = reinterpret_cast<FactoryFunction>(module->symbol("GetPluginFactory"));
  if (!getFactory) return missing("GetPluginFactory");

  // A Mac host passes its CFBundleRef, which our module ignores; the image stands for it.
  if (!entry(module->handle_)) return fail(module->binaryPath_ + ": calling 'bundleEntry' failed");

  module->factory_ = adoptFactory(getFactory);
  if (!module->factory_) {
    return fail(module->binaryPath_ + ": calling 'GetPluginFactory' returned nullptr");
  }
  return module;
}

LoadedModule::~LoadedModule() {
  if (factory_) factory_->vtbl->release(factory_);
  if (handle_) {
    if (auto exit = reinterpret_cast<ExitFunction>(symbol("bundleExit"))) exit();
    delete image(handle_);
  }
}

void* LoadedModule::symbol(const char* name) const {
  return handle_ ? image(handle_)->symbol(name) : nullptr;
}

}  // namespace loader
