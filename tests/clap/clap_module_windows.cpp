/*
 * Implements the four loader functions with the Win32 API, passing the HMODULE as a void* so that
 * callers need no Windows types.
 */
#include <windows.h>

#include <string>

namespace claphost {

void* loadLibrary(const std::string& file, std::string* error) {
  HMODULE handle = LoadLibraryA(file.c_str());
  if (!handle) *error = file + ": LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(handle);
}

void* findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unloadLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
  // count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace claphost
