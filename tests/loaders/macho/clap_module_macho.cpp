// The CLAP test host's loader over the test Mach-O loader: the host's tests run, unchanged,
// against the macOS slice of ratebound.clap that this processor runs. It takes the place of
// tests/clap/clap_module_posix.cpp in the test builds of tests/loaders/macho/; clap_entry, a data
// export, is found through the export trie as dlsym finds it on a Mac.
#include <sys/stat.h>

#include <string>

#include "tests/loaders/macho/image.h"

namespace claphost {

void* loadLibrary(const std::string& file, std::string* error) {
  std::string why;
  macho::Image* loaded = macho::Image::load(file, &why).release();
  if (!loaded) *error = "Mach-O load failed: " + why;
  return loaded;
}

void* findSymbol(void* handle, const char* name) {
  return static_cast<macho::Image*>(handle)->symbol(name);
}

void unloadLibrary(void* handle) { delete static_cast<macho::Image*>(handle); }

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace claphost
