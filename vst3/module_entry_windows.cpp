#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vst3/module_paths.h"

namespace ratebound {

int32_t refs;
char* bindir;
char* datadir;

namespace {

constexpr DWORD classicPathBytes = 260;  // MAX_PATH, terminator included
// A path of up to 32767 UTF-16 units can take twice as many bytes in a double-byte code page.
constexpr DWORD largestPathBytes = 2 * 32768;

// GetModuleFileNameA truncates a path that does not fit and then returns the buffer's size (with
// or without a terminator, depending on the Windows version). The classic buffer suffices nearly
// always; a longer path is read again into doubling heap blocks, so that a module in a deep folder
// still loads. Returns the path in `buffer` or in a heap block stored in *grown (the caller frees
// it), or null.
char* readModulePath(HMODULE self, char* buffer, char** grown) {
  *grown = nullptr;
  DWORD size = classicPathBytes;
  DWORD length = GetModuleFileNameA(self, buffer, size);
  char* path = buffer;
  while (length == size) {
    free(*grown);
    *grown = nullptr;
    if (size > largestPathBytes) return nullptr;
    size *= 2;
    path = static_cast<char*>(malloc(size));
    if (!path) return nullptr;
    *grown = path;
    length = GetModuleFileNameA(self, path, size);
  }
  if (length == 0) {
    free(*grown);
    *grown = nullptr;
    return nullptr;
  }
  return path;
}

// The system calls DllMain one notification at a time, so plain integers suffice. Nothing is
// recomputed for a nested entry.
BOOL processAttach() {
  if (refs != 0) {
    ++refs;
    return TRUE;
  }
  // The address of bindir lies in this module's image wherever it was loaded from. The handle
  // is looked up without a reference, so there is nothing to release.
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&bindir), &self)) {
    return FALSE;
  }
  char buffer[classicPathBytes];
  char* grown;
  char* path = readModulePath(self, buffer, &grown);
  if (!path) return FALSE;

  // Only the backslash separates. The bundle layout needs a file inside a directory inside
  // another: a module with fewer than two backslashes in its path (at a drive's root) has no
  // resource directory, and the entry refuses it before allocating anything.
  char* fileSeparator = strrchr(path, '\\');
  char* dirSeparator = nullptr;
  if (fileSeparator) {
    *fileSeparator = '\0';
    dirSeparator = strrchr(path, '\\');
  }
  if (!dirSeparator) {
    free(grown);
    return FALSE;
  }

  const size_t bindirLength = static_cast<size_t>(fileSeparator - path);
  char* newBindir = static_cast<char*>(malloc(bindirLength + 1));
  if (!newBindir) {
    free(grown);
    return FALSE;
  }
  memcpy(newBindir, path, bindirLength + 1);

  *dirSeparator = '\0';
  const size_t parentLength = static_cast<size_t>(dirSeparator - path);
  char* newDatadir = static_cast<char*>(malloc(parentLength + 11));
  if (!newDatadir) {
    free(newBindir);
    free(grown);
    return FALSE;
  }
  // "\Resources" is 10 characters: with the terminator the text fills the block exactly.
  snprintf(newDatadir, parentLength + 11, "%s%s", path, "\\Resources");
  free(grown);

  bindir = newBindir;
  datadir = newDatadir;
  refs = 1;
  return TRUE;
}

// refs is deliberately unguarded: a detach without an attach takes it below 0 and frees nothing.
void processDetach() {
  --refs;
  if (refs != 0) return;
  free(bindir);
  free(datadir);
}

}  // namespace

}  // namespace ratebound

// The module finds itself by address, so the instance handle and the reserved pointer are unused.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return ratebound::processAttach();
  if (reason == DLL_PROCESS_DETACH) ratebound::processDetach();
  return TRUE;
}
