// The CLAP test host's loader over the test PE loader: the host's tests run, unchanged, against
// the Windows ARM64 ratebound.clap. It takes the place of tests/clap/clap_module_windows.cpp
// in the test builds of tests/loaders/pe/; clap_entry, a data export, is its own address.
#include <sys/stat.h>

#include <string>

#include "tests/loaders/pe/image.h"

namespace claphost {

void* loadLibrary(const std::string& file, std::string* error) {
  std::string why;
  pe::Image* loaded = pe::Image::load(file, &why).release();
  if (!loaded) *error = "PE load failed: " + why;
  return loaded;
}

void* findSymbol(void* handle, const char* name) {
  return static_cast<pe::Image*>(handle)->symbol(name);
}

void unloadLibrary(void* handle) { delete static_cast<pe::Image*>(handle); }

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace claphost
