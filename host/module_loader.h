// Loads a VST3 bundle from disk the way hosts do: find the binary inside the bundle, load it,
// call its entry, take its factory; and undo all of that in reverse when closed.
#pragma once

#include <memory>
#include <string>

#include "vst3/abi/factory.h"

namespace loader {

// The module binary inside a bundle folder, in this platform's layout
// (Linux: <bundle>/Contents/x86_64-linux/<name>.so; Windows:
// <bundle>/Contents/x86_64-win/<name>.vst3).
std::string moduleBinaryPath(const std::string& bundlePath);

// The bundle's own name: its last path component with the extension replaced, as hosts derive
// it. A trailing '/' leaves an empty name, and the load then fails on "<...>/.so", as in hosts.
std::string bundleStem(const std::string& bundlePath);

class LoadedModule {
 public:
  // Null with a one-line reason in *error when the path is not a bundle, the binary does not
  // load, an entry point is missing, the entry fails, or there is no factory.
  static std::unique_ptr<LoadedModule> open(const std::string& bundlePath, std::string* error);
  ~LoadedModule();  // calls the exit and unloads
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  vst3::IPluginFactory3* factory() const { return factory_; }
  const std::string& binaryPath() const { return binaryPath_; }
  void* symbol(const char* name) const;  // any exported symbol, or null

 private:
  LoadedModule() = default;
  // Takes the factory the way hosts do: queried for IPluginFactory, the getter's own reference
  // given back. Null when there is no factory or it does not answer.
  static vst3::IPluginFactory3* adoptFactory(vst3::IPluginFactory3* (*getFactory)());

  // What each platform's file supplies (module_loader_posix.cpp, module_loader_windows.cpp, or
  // a test build's own loader): load and unload the binary, find a symbol, and the platform's
  // entry and exit, which hosts call around everything else.
  static void* loadBinary(const std::string& path, std::string* reason);  // null: *reason set
  static void unloadBinary(void* handle);
  static void* findSymbol(void* handle, const char* name);
  std::string enter();  // empty, or why the entry is missing or failed
  void leave();         // the exit, if the module exports one
  void* handle_ = nullptr;
  vst3::IPluginFactory3* factory_ = nullptr;
  std::string binaryPath_;
};

}  // namespace loader
