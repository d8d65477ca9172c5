#include "tests/loaders/macho/stand_ins.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "tests/loaders/macho/audio_toolbox.h"
#include "tests/loaders/macho/core_foundation.h"
#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/image.h"

namespace macho {

namespace {

// macOS's dladdr answers for any address inside a loaded image with the path that image was
// loaded from and its Mach-O header; the modules read only the path. No symbol names are given:
// that half of the record stays null, which Apple's allows too when no symbol precedes the address.
int dladdrStandIn(const void* address, DlInfo* info) {
  const Image* image = Image::containing(address);
  if (!image) return 0;
  info->fileName = image->path().c_str();
  info->fileBase = const_cast<void*>(image->header());
  info->symbolName = nullptr;
  info->symbolAddress = nullptr;
  return 1;
}

// The allocation ledger behind liveBlocks(). Its own storage comes from this process's malloc
// directly, never through the stand-ins.
std::mutex ledgerMutex;
std::vector<const void*>& ledger() {
  static std::vector<const void*> blocks;
  return blocks;
}
void* recorded(void* block) {
  if (block) {
    std::lock_guard<std::mutex> lock(ledgerMutex);
    ledger().push_back(block);
  }
  return block;
}

void* mallocStandIn(size_t n) { return recorded(malloc(n)); }
void* callocStandIn(size_t count, size_t n) { return recorded(calloc(count, n)); }
char* strdupStandIn(const char* s) { return static_cast<char*>(recorded(strdup(s))); }
char* realpathStandIn(const char* path, char* resolved) {
  char* result = realpath(path, resolved);
  return resolved ? result : static_cast<char*>(recorded(result));
}
void freeStandIn(void* block) {
  if (block) {
    std::lock_guard<std::mutex> lock(ledgerMutex);
    std::erase(ledger(), block);
  }
  free(block);
}

void bzeroStandIn(void* p, size_t n) { memset(p, 0, n); }

struct Entry {
  Library library;
  std::string_view name;
  void* address;
};

template <typename F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}
void* data(const void* d) { return const_cast<void*>(d); }

constexpr Library sys = Library::system;
constexpr Library cfw = Library::coreFoundation;
constexpr Library atb = Library::audioToolbox;

// Every import a module may have, under its Mach-O name, with the library that must supply it.
// For libSystem the C library's own function stands in, or does the work, where its behaviour
// and calling convention are Apple's for every call our modules make; the allocations are
// recorded on the way; exp and log are glibc's, which may differ from Apple's in the last bit.
// CoreFoundation and AudioToolbox are modelled in core_foundation.cpp and audio_toolbox.cpp:
// exactly the calls and data the Audio Unit imports, no more (a test compares the two lists). Built on first use, after every static of
// the other files (archStandIns) is set.
const std::vector<Entry>& table() {
  namespace c = cf::bound;
  namespace a = audiotoolbox::bound;
  static const std::vector<Entry> entries = {
      {sys, "_malloc", fn(&mallocStandIn)},
      {sys, "_calloc", fn(&callocStandIn)},
      {sys, "_free", fn(&freeStandIn)},
      {sys, "_memcpy", fn(&memcpy)},
      {sys, "_memmove", fn(&memmove)},
      {sys, "_memcmp", fn(&memcmp)},  // both compare the bytes as unsigned char
      {sys, "___bzero", fn(&bzeroStandIn)},  // the x86-64 name
      {sys, "_bzero", fn(&bzeroStandIn)},    // the arm64 name
      {sys, "_strlen", fn(&strlen)},
      {sys, "_strcmp", fn(&strcmp)},  // both compare the bytes as unsigned char
      {sys, "_strdup", fn(&strdupStandIn)},
      {sys, "_strrchr", fn(static_cast<char* (*)(char*, int)>(&strrchr))},
      // The name Apple's headers give realpath from macOS 10.5 on: the one that allocates the
      // result when given no buffer, as glibc's does.
      {sys, "_realpath$DARWIN_EXTSN", fn(&realpathStandIn)},
      {sys, "_dladdr", fn(&dladdrStandIn)},
      {sys, "_exp", fn(static_cast<double (*)(double)>(&exp))},
      {sys, "_log", fn(static_cast<double (*)(double)>(&log))},
      {sys, "_vsnprintf", archStandIns.vsnprintf},
      {sys, "_vsprintf", archStandIns.vsprintf},
      {cfw, "_CFRetain", fn(&c::CFRetain)},
      {cfw, "_CFRelease", fn(&c::CFRelease)},
      {cfw, "_CFGetTypeID", fn(&c::CFGetTypeID)},
      {cfw, "_CFDictionaryGetTypeID", fn(&c::CFDictionaryGetTypeID)},
      {cfw, "_CFNumberGetTypeID", fn(&c::CFNumberGetTypeID)},
      {cfw, "_CFDataGetTypeID", fn(&c::CFDataGetTypeID)},
      {cfw, "_CFStringGetTypeID", fn(&c::CFStringGetTypeID)},
      {cfw, "_CFDictionaryCreateMutable", fn(&c::CFDictionaryCreateMutable)},
      {cfw, "_CFDictionarySetValue", fn(&c::CFDictionarySetValue)},
      {cfw, "_CFDictionaryGetValue", fn(&c::CFDictionaryGetValue)},
      {cfw, "_kCFTypeDictionaryKeyCallBacks", data(&c::kCFTypeDictionaryKeyCallBacks)},
      {cfw, "_kCFTypeDictionaryValueCallBacks", data(&c::kCFTypeDictionaryValueCallBacks)},
      {cfw, "_CFNumberCreate", fn(&c::CFNumberCreate)},
      {cfw, "_CFNumberGetValue", fn(&c::CFNumberGetValue)},
      {cfw, "_CFDataCreate", fn(&c::CFDataCreate)},
      {cfw, "_CFDataGetBytePtr", fn(&c::CFDataGetBytePtr)},
      {cfw, "_CFDataGetLength", fn(&c::CFDataGetLength)},
      {cfw, "_CFStringCreateWithCString", fn(&c::CFStringCreateWithCString)},
      {cfw, "_CFStringGetCString", fn(&c::CFStringGetCString)},
      {atb, "_AudioUnitRender", fn(&a::AudioUnitRender)},
      {atb, "_AudioUnitGetProperty", fn(&a::AudioUnitGetProperty)},
  };
  return entries;
}

}  // namespace

std::vector<const void*> liveBlocks() {
  std::lock_guard<std::mutex> lock(ledgerMutex);
  return ledger();
}

const char* libraryPath(Library library) {
  switch (library) {
    case Library::system:
      return libSystemPath;
    case Library::coreFoundation:
      return coreFoundationPath;
    case Library::audioToolbox:
      return audioToolboxPath;
  }
  return "";
}

const char* libraryName(Library library) {
  switch (library) {
    case Library::system:
      return "libSystem";
    case Library::coreFoundation:
      return "CoreFoundation";
    case Library::audioToolbox:
      return "AudioToolbox";
  }
  return "";
}

bool libraryOfPath(const char* path, Library* library) {
  for (Library l : {Library::system, Library::coreFoundation, Library::audioToolbox})
    if (strcmp(path, libraryPath(l)) == 0) {
      *library = l;
      return true;
    }
  return false;
}

void* standIn(Library library, const char* symbol) {
  for (const Entry& e : table())
    if (e.library == library && e.name == symbol) return e.address;
  return nullptr;
}

std::vector<std::string> standInNames(Library library) {
  std::vector<std::string> names;
  for (const Entry& e : table())
    if (e.library == library) names.emplace_back(e.name);
  return names;
}

}  // namespace macho
