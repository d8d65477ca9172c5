/*
 * Opens a plug-in binary in steps, any of which can end in a null result with a reason: resolve
 * the path, load the library, find clap_entry, check its major version. The object holds the
 * handle as soon as the library loads, so a later early return unloads it through the destructor.
 */
#include "tests/clap/clap_module.h"

namespace claphost {

// Platform parts: clap_module_posix.cpp, clap_module_windows.cpp, and for a macOS slice run on
// this machine tests/loaders/macho/clap_module_macho.cpp.
void* loadLibrary(const std::string& file, std::string* error);
void* findSymbol(void* handle, const char* name);
void unloadLibrary(void* handle);
bool isFolder(const std::string& path);

std::string clapBinaryPath(const std::string& path) {
  if (!isFolder(path)) return path;
  std::string name = path;
  while (!name.empty() && name.back() == '/') name.pop_back();
  // With trailing slashes gone, /p/Foo.clap/ yields Foo and not an empty name. Without any slash,
  // npos + 1 wraps to 0 and keeps the whole name.
  name = name.substr(name.find_last_of('/') + 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".clap") == 0)
    name.resize(name.size() - 5);
  return path + "/Contents/MacOS/" + name;
}

std::unique_ptr<ClapModule> ClapModule::open(const std::string& path, std::string* error) {
  std::unique_ptr<ClapModule> module(new ClapModule);
  module->path_ = path;
  module->handle_ = loadLibrary(clapBinaryPath(path), error);
  if (!module->handle_) return nullptr;
  module->entry_ = static_cast<const clap::PluginEntry*>(findSymbol(module->handle_, "clap_entry"));
  if (!module->entry_) {
    *error = path + " has no clap_entry";
    return nullptr;
  }
  if (module->entry_->clap_version.major < 1) {
    *error = path + " is built for a development version of CLAP";
    return nullptr;
  }
  return module;
}

ClapModule::~ClapModule() {
  if (handle_) unloadLibrary(handle_);
}

}  // namespace claphost
