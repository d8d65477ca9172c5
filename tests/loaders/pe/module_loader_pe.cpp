// The loader's interface over the test PE loader: the tests that drive a bundle through
// loader::LoadedModule run, unchanged, against the bundle's Windows ARM64 DLL. It takes the place
// of module_loader_windows.cpp in the test builds of tests/loaders/pe/.
#include "host/module_loader.h"
#include "tests/loaders/pe/image.h"

namespace loader {

namespace {

// Both optional: hosts call InitDll after loading and ExitDll before unloading when they exist.
using InitFunction = bool (*)();
using ExitFunction = bool (*)();

pe::Image* image(void* handle) { return static_cast<pe::Image*>(handle); }

// The bundle folder's own name, extension included: on Windows the DLL inside keeps the .vst3
// name.
std::string bundleFolderName(const std::string& bundlePath) {
  const size_t separator = bundlePath.find_last_of('/');
  return separator == std::string::npos ? bundlePath : bundlePath.substr(separator + 1);
}

}  // namespace

// Where an ARM64 host looks (x64 hosts take Contents/x86_64-win/ of the same bundle).
std::string moduleBinaryPath(const std::string& bundlePath) {
  return bundlePath + "/Contents/arm64-win/" + bundleFolderName(bundlePath);
}

// As LoadLibrary: the TLS callbacks and the entry point (DllMain's process attach) run inside.
void* LoadedModule::loadBinary(const std::string& path, std::string* reason) {
  std::string why;
  pe::Image* loaded = pe::Image::load(path, &why).release();
  if (!loaded) *reason = "PE load failed: " + why;
  return loaded;
}

void LoadedModule::unloadBinary(void* handle) { delete image(handle); }

void* LoadedModule::findSymbol(void* handle, const char* name) {
  return image(handle)->symbol(name);
}

std::string LoadedModule::enter() {
  auto init = reinterpret_cast<InitFunction>(symbol("InitDll"));
  if (init && !init()) return "calling 'InitDll' failed";
  return {};
}

void LoadedModule::leave() {
  if (auto exit = reinterpret_cast<ExitFunction>(symbol("ExitDll"))) exit();
}

}  // namespace loader
