#include "tests/loaders/macho/stand_ins.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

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
  std::string_view name;
  void* function;
};

template <typename F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

std::vector<const void*> liveBlocks() {
  std::lock_guard<std::mutex> lock(ledgerMutex);
  return ledger();
}

void* standIn(const char* symbol) {
  // Every libSystem function a module may import, under its Mach-O name. The C library's own
  // function stands in, or does the work, where its behaviour and calling convention are Apple's
  // for every call our modules make; the allocations are recorded on the way; exp and log are glibc's, which may differ from Apple's in the last bit. Built
  // on first use, after every static of the other files (archStandIns) is set.
  static const Entry table[] = {
      {"_malloc", fn(&mallocStandIn)},
      {"_calloc", fn(&callocStandIn)},
      {"_free", fn(&freeStandIn)},
      {"_memcpy", fn(&memcpy)},
      {"___bzero", fn(&bzeroStandIn)},  // the x86-64 name
      {"_bzero", fn(&bzeroStandIn)},    // the arm64 name
      {"_strlen", fn(&strlen)},
      {"_strcmp", fn(&strcmp)},  // both compare the bytes as unsigned char
      {"_strdup", fn(&strdupStandIn)},
      {"_strrchr", fn(static_cast<char* (*)(char*, int)>(&strrchr))},
      // The name Apple's headers give realpath from macOS 10.5 on: the one that allocates the
      // result when given no buffer, as glibc's does.
      {"_realpath$DARWIN_EXTSN", fn(&realpathStandIn)},
      {"_dladdr", fn(&dladdrStandIn)},
      {"_exp", fn(static_cast<double (*)(double)>(&exp))},
      {"_log", fn(static_cast<double (*)(double)>(&log))},
      {"_vsnprintf", archStandIns.vsnprintf},
      {"_vsprintf", archStandIns.vsprintf},
  };
  for (const Entry& e : table)
    if (e.name == symbol) return e.function;
  return nullptr;
}

}  // namespace macho
