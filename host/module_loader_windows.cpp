#include <windows.h>

#include "host/module_loader.h"

namespace loader {

namespace {

// Both optional: hosts call InitDll after loading and ExitDll before unloading when they exist.
using InitFunction = bool (*)();
using ExitFunction = bool (*)();

// The bundle folder's own name, extension included: on Windows the DLL inside keeps the .vst3 name.
std::string bundleFolderName(const std::string& bundlePath) {
  const size_t separator = bundlePath.find_last_of("\\/");
  return separator == std::string::npos ? bundlePath : bundlePath.substr(separator + 1);
}

}  // namespace

std::string moduleBinaryPath(const std::string& bundlePath) {
  return bundlePath + "\\Contents\\x86_64-win\\" + bundleFolderName(bundlePath);
}

// The system runs DllMain's process attach inside LoadLibrary; a FALSE from it fails the load.
void* LoadedModule::loadBinary(const std::string& path, std::string* reason) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (!handle)
    *reason = "LoadLibrary failed for " + path + ": error " + std::to_string(GetLastError());
  return handle;
}

void LoadedModule::unloadBinary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* LoadedModule::findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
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
