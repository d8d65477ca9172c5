// The loader's interface over the test Mach-O loader: the tests that drive a bundle through
// loader::LoadedModule run, unchanged, against the macOS slice of this processor. It takes the
// place of module_loader_posix.cpp in the test builds of tests/loaders/macho/.
#include "host/module_loader.h"
#include "tests/loaders/macho/image.h"

namespace loader {

namespace {

using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

macho::Image* image(void* handle) { return static_cast<macho::Image*>(handle); }

}  // namespace

std::string moduleBinaryPath(const std::string& bundlePath) {
  return bundlePath + "/Contents/MacOS/" + bundleStem(bundlePath);
}

void* LoadedModule::loadBinary(const std::string& path, std::string* reason) {
  std::string why;
  macho::Image* loaded = macho::Image::load(path, &why).release();
  if (!loaded) *reason = "Mach-O load failed: " + why;
  return loaded;
}

void LoadedModule::unloadBinary(void* handle) { delete image(handle); }

void* LoadedModule::findSymbol(void* handle, const char* name) {
  return image(handle)->symbol(name);
}

// As in a host on a Mac: a missing entry point or a failed entry unloads again, and the exit
// runs whenever the module exports one.
std::string LoadedModule::enter() {
  auto entry = reinterpret_cast<EntryFunction>(symbol("bundleEntry"));
  if (!entry || !symbol("bundleExit")) {
    return std::string("the module does not export the required '") +
           (entry ? "bundleExit" : "bundleEntry") + "' function";
  }
  // A Mac host passes its CFBundleRef, which our module ignores; the image stands for it.
  if (!entry(handle_)) return "calling 'bundleEntry' failed";
  return {};
}

void LoadedModule::leave() {
  if (auto exit = reinterpret_cast<ExitFunction>(symbol("bundleExit"))) exit();
}

}  // namespace loader
