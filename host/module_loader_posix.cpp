/*
 * Supplies the loader's platform steps through dlopen and dlsym. The handle from loadBinary serves
 * every symbol lookup and is also the argument of the module's entry, so it has to stay loaded
 * until leave has run.
 */
#include <dlfcn.h>
#include <sys/utsname.h>

#include "host/module_loader.h"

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

void* LoadedModule::loadBinary(const std::string& path, std::string* reason) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the result kept; the path
    // stands in if there is none.
    const char* why = dlerror();
    *reason = std::string("dlopen failed: ") + (why ? why : path);
  }
  return handle;
}

void LoadedModule::unloadBinary(void* handle) { dlclose(handle); }

void* LoadedModule::findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

// Both functions are required, as hosts require them; the entry gets the dlopen handle.
std::string LoadedModule::enter() {
  auto entry = reinterpret_cast<EntryFunction>(symbol(entryName));
  // The exit is looked up before the entry is called, so a module lacking either function is never
  // entered. When both are missing, the message names the entry.
  if (!entry || !symbol(exitName)) {
    return std::string("the module does not export the required '") +
           (entry ? exitName : entryName) + "' function";
  }
  if (!entry(handle_)) return std::string("calling '") + entryName + "' failed";
  return {};
}

void LoadedModule::leave() {
  // The exit's own result is ignored, since unloading goes ahead either way.
  if (auto exit = reinterpret_cast<ExitFunction>(symbol(exitName))) exit();
}

}  // namespace loader
