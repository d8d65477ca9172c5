#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace claphost {

void* loadLibrary(const std::string& file, std::string* error) {
  // RTLD_LOCAL: the module's symbols stay out of the global scope, as in hosts.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = dlerror();
  return handle;
}

void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void unloadLibrary(void* handle) { dlclose(handle); }

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace claphost
