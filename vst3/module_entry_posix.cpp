#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vst3/exports.h"
#include "vst3/module_paths.h"

namespace ratebound {

int32_t refs;
char* bindir;
char* datadir;

char* x_asprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  char* text = length < 0 ? nullptr : static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (text) vsprintf(text, format, again);
  va_end(again);
  return text;
}

namespace {

// The host calls entry and exit one at a time, so plain integers suffice. Nothing is recomputed
// for a nested entry.
bool vstEntry() {
  if (refs != 0) {
    ++refs;
    return true;
  }
  // vstExit's own code address tells the loader which file this is, wherever it was loaded from.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&vstExit), &info) == 0) return false;
  char* path = realpath(info.dli_fname, nullptr);
  if (!path) return false;

  // The bundle layout needs a file inside a directory inside another: a module file with fewer
  // than two '/' in its resolved path (one at the file system's root) has no resource directory,
  // and the entry refuses it, holding nothing. The resolved path is absolute, so a file below
  // the root always leaves a '/' in its directory's name.
  char* fileSlash = strrchr(path, '/');
  if (!fileSlash || fileSlash == path) {
    free(path);
    return false;
  }
  *fileSlash = '\0';
  char* dirSlash = strrchr(path, '/');

  char* newBindir = strdup(path);
  if (!newBindir) {
    free(path);
    return false;
  }
  *dirSlash = '\0';
  char* newDatadir = x_asprintf("%s/Resources", path);
  free(path);
  if (!newDatadir) {
    free(newBindir);
    return false;
  }
  bindir = newBindir;
  datadir = newDatadir;
  refs = 1;
  return true;
}

}  // namespace

// The exit reports success, as hosts read it: true when it matches an outstanding entry, the
// last one included, false when no entry was outstanding. refs is deliberately unguarded: such a
// stray exit still takes it below 0, and frees nothing.
bool vstExit() {
  const bool matched = refs > 0;
  --refs;
  if (refs == 0) {
    free(bindir);
    free(datadir);
  }
  return matched;
}

}  // namespace ratebound

#if defined(__APPLE__)
bool bundleEntry(void*) { return ratebound::vstEntry(); }
bool bundleExit() { return ratebound::vstExit(); }
#else
bool ModuleEntry(void*) { return ratebound::vstEntry(); }
bool ModuleExit() { return ratebound::vstExit(); }
#endif
