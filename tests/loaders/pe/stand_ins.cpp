#include "tests/loaders/pe/stand_ins.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/loaders/pe/image.h"
#include "tests/loaders/slot_format.h"

namespace pe {

namespace {

// Windows' types, as the stand-ins' signatures must have them (LLP64).
using BOOL = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using WCHAR = uint16_t;

constexpr DWORD errorInvalidParameter = 87;
constexpr DWORD errorInsufficientBuffer = 122;
constexpr DWORD errorModNotFound = 126;

// --- the C runtime (msvcrt.dll) ---------------------------------------------------------------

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
void forget(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(ledgerMutex);
  std::erase(ledger(), block);
}

void* mallocStandIn(size_t n) { return recorded(malloc(n)); }
void* callocStandIn(size_t count, size_t n) { return recorded(calloc(count, n)); }
// The block leaves the ledger before realloc may free it, and comes back if it stays.
void* reallocStandIn(void* block, size_t n) {
  forget(block);
  const uintptr_t old = reinterpret_cast<uintptr_t>(block);
  void* moved = realloc(block, n);
  if (!moved && n != 0) recorded(reinterpret_cast<void*>(old));
  return recorded(moved);
}
void freeStandIn(void* block) {
  forget(block);
  free(block);
}

// msvcrt's FILE, 48 bytes on 64-bit Windows; __iob_func gives the three standard streams. The
// stand-ins write what the module writes to the descriptor of the same number here.
struct WindowsFile {
  uint8_t opaque[48];
};
static_assert(sizeof(WindowsFile) == 48);
WindowsFile standardStreams[3];
WindowsFile* iobStandIn() { return standardStreams; }
int descriptorOf(const WindowsFile* file) {
  const ptrdiff_t index = file - standardStreams;
  return index >= 0 && index < 3 ? static_cast<int>(index) : -1;
}
size_t fwriteStandIn(const void* data, size_t size, size_t count, WindowsFile* file) {
  const int fd = descriptorOf(file);
  if (fd < 0 || size == 0) return 0;
  const ssize_t written = write(fd, data, size * count);
  return written < 0 ? 0 : static_cast<size_t>(written) / size;
}
int fputcStandIn(int c, WindowsFile* file) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return fwriteStandIn(&byte, 1, 1, file) == 1 ? byte : EOF;
}
// The va_list of Windows ARM64 is a plain pointer to 8-byte slots; long is 32 bits wide.
int vfprintfStandIn(WindowsFile* file, const char* format, const uint64_t* args) {
  const std::string text =
      loaders::formatSlots({"Windows vfprintf stand-in", false}, format, args);
  return fwriteStandIn(text.data(), 1, text.size(), file) == text.size()
             ? static_cast<int>(text.size())
             : -1;
}

int* errnoStandIn() {
  thread_local int value;
  return &value;
}

// The "C" locale of msvcrt: code page 0 (none), one byte per character, and its lconv record
// (the Windows layout: ten text pointers, then eight chars).
UINT codePageStandIn() { return 0; }
int mbCurMaxStandIn() { return 1; }
struct WindowsLconv {
  const char* texts[10];
  char values[8];
};
WindowsLconv* localeconvStandIn() {
  static WindowsLconv c = {{".", "", "", "", "", "", "", "", "", ""},
                           {CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX,
                            CHAR_MAX}};
  return &c;
}

// msvcrt's runtime locks, by number; each may be taken again by the thread that holds it.
std::recursive_mutex runtimeLocks[64];
void lockStandIn(int which) { runtimeLocks[static_cast<unsigned>(which) % 64].lock(); }
void unlockStandIn(int which) { runtimeLocks[static_cast<unsigned>(which) % 64].unlock(); }

// Runs the initialisers between the two addresses, module code that expects its thread block.
using Initialiser = void (*)();
void inittermStandIn(Initialiser* begin, Initialiser* end) {
  for (Initialiser* p = begin; p < end; ++p)
    if (*p) Image::callIn(reinterpret_cast<const void*>(*p), 0, 0, 0);
}

[[noreturn]] void amsgExitStandIn(int code) {
  fprintf(stderr, "pe: the module's C runtime stopped with runtime error R60%02d\n", code);
  abort();
}

char* strerrorStandIn(int code) { return strerror(code); }

size_t wcslenStandIn(const WCHAR* s) {  // wchar_t is 16 bits wide on Windows
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// --- kernel32.dll ------------------------------------------------------------------------------

DWORD getLastErrorStandIn() { return lastError(); }

// A CRITICAL_SECTION (40 bytes) holds, here, a recursive mutex made by its initialisation.
struct CriticalSection {
  std::recursive_mutex* mutex;
  uint8_t rest[32];
};
static_assert(sizeof(CriticalSection) == 40);
void initializeCriticalSectionStandIn(CriticalSection* cs) {
  cs->mutex = new std::recursive_mutex;
}
void enterCriticalSectionStandIn(CriticalSection* cs) { cs->mutex->lock(); }
void leaveCriticalSectionStandIn(CriticalSection* cs) { cs->mutex->unlock(); }
void deleteCriticalSectionStandIn(CriticalSection* cs) {
  delete cs->mutex;
  cs->mutex = nullptr;
}

// Only the lookup by address, without a reference, which is how our modules find themselves.
constexpr DWORD moduleFromAddress = 0x4;
BOOL getModuleHandleExAStandIn(DWORD flags, const char* name, const void** module) {
  const Image* image = (flags & moduleFromAddress) ? Image::containing(name) : nullptr;
  *module = image ? image->base() : nullptr;
  if (!image) lastError() = errorModNotFound;
  return image != nullptr;
}

// As Windows from Vista on: a path that does not fit is cut to the buffer, terminated, and the
// buffer's size returned with ERROR_INSUFFICIENT_BUFFER.
DWORD getModuleFileNameAStandIn(const void* module, char* buffer, DWORD size) {
  const Image* image = module ? Image::containing(module) : nullptr;
  if (!image || image->base() != module) {
    lastError() = errorModNotFound;
    return 0;
  }
  const std::string& path = image->windowsPath();
  if (size == 0) {
    lastError() = errorInsufficientBuffer;
    return 0;
  }
  if (path.size() >= size) {
    memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    lastError() = errorInsufficientBuffer;
    return size;
  }
  memcpy(buffer, path.c_str(), path.size() + 1);
  lastError() = 0;
  return static_cast<DWORD>(path.size());
}

void sleepStandIn(DWORD milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// The slots of TlsAlloc, which no image allocates here: every one reads as empty.
void* tlsGetValueStandIn(DWORD index) {
  lastError() = index < 1088 ? 0 : errorInvalidParameter;
  return nullptr;
}

// The ANSI code page here is 1252 for the first 256 characters, i.e. Latin-1: one byte per
// character, and no lead bytes.
BOOL isDbcsLeadByteExStandIn(UINT, uint8_t) { return 0; }
int multiByteToWideCharStandIn(UINT, DWORD, const char* text, int length, WCHAR* wide,
                               int wideLength) {
  const size_t n = length < 0 ? strlen(text) + 1 : static_cast<size_t>(length);
  if (wideLength == 0) return static_cast<int>(n);
  if (n > static_cast<size_t>(wideLength)) {
    lastError() = errorInsufficientBuffer;
    return 0;
  }
  for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return static_cast<int>(n);
}
int wideCharToMultiByteStandIn(UINT, DWORD, const WCHAR* wide, int wideLength, char* text,
                               int length, const char* defaultChar, BOOL* usedDefault) {
  const size_t n = wideLength < 0 ? wcslenStandIn(wide) + 1 : static_cast<size_t>(wideLength);
  if (usedDefault) *usedDefault = 0;
  if (length == 0) return static_cast<int>(n);
  if (n > static_cast<size_t>(length)) {
    lastError() = errorInsufficientBuffer;
    return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (wide[i] < 256) {
      text[i] = static_cast<char>(wide[i]);
    } else {
      text[i] = defaultChar ? *defaultChar : '?';
      if (usedDefault) *usedDefault = 1;
    }
  }
  return static_cast<int>(n);
}

// MEMORY_BASIC_INFORMATION of 64-bit Windows, for pages of a loaded image.
struct MemoryInformation {
  const void* base;
  const void* allocationBase;
  DWORD allocationProtection;
  uint16_t partition;
  size_t regionSize;
  DWORD state, protection, type;
};
static_assert(sizeof(MemoryInformation) == 48);
size_t virtualQueryStandIn(const void* address, MemoryInformation* info, size_t size) {
  const Image* image = Image::containing(address);
  if (!image || size < sizeof *info) {
    lastError() = errorInvalidParameter;
    return 0;
  }
  const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t{0xFFF};
  const uint32_t protection = image->sectionProtection(address);
  uintptr_t end = page;
  while (image->contains(reinterpret_cast<const void*>(end)) &&
         image->sectionProtection(reinterpret_cast<const void*>(end)) == protection)
    end += 0x1000;
  *info = {reinterpret_cast<const void*>(page), image->base(), 0x80 /* PAGE_EXECUTE_WRITECOPY */,
           0, end - page, 0x1000 /* MEM_COMMIT */, protection, 0x1000000 /* MEM_IMAGE */};
  return sizeof *info;
}
BOOL virtualProtectStandIn(void* address, size_t size, DWORD protection, DWORD* previous) {
  if (!Image::protect(address, size, protection, previous)) {
    lastError() = errorInvalidParameter;
    return 0;
  }
  return 1;
}

// --- the table -----------------------------------------------------------------------------------

struct Entry {
  std::string_view library;
  std::string_view name;
  void* function;
};

template <typename F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

// Every function our modules import, and no other. The C library's own function stands in where
// its behaviour and calling convention are Windows' for every call our modules make.
const Entry table[] = {
    {"msvcrt.dll", "malloc", fn(&mallocStandIn)},
    {"msvcrt.dll", "calloc", fn(&callocStandIn)},
    {"msvcrt.dll", "realloc", fn(&reallocStandIn)},
    {"msvcrt.dll", "free", fn(&freeStandIn)},
    {"msvcrt.dll", "strlen", fn(&strlen)},
    {"msvcrt.dll", "strcmp", fn(&strcmp)},  // both compare the bytes as unsigned char
    {"msvcrt.dll", "strncmp", fn(&strncmp)},
    {"msvcrt.dll", "strrchr", fn(static_cast<const char* (*)(const char*, int)>(&strrchr))},
    {"msvcrt.dll", "wcslen", fn(&wcslenStandIn)},
    {"msvcrt.dll", "strerror", fn(&strerrorStandIn)},
    // glibc's, which may differ from msvcrt's in the last bit (the parameter mapping uses them).
    {"msvcrt.dll", "exp", fn(static_cast<double (*)(double)>(&exp))},
    {"msvcrt.dll", "log", fn(static_cast<double (*)(double)>(&log))},
    {"msvcrt.dll", "_errno", fn(&errnoStandIn)},
    {"msvcrt.dll", "abort", fn(&abort)},
    {"msvcrt.dll", "_amsg_exit", fn(&amsgExitStandIn)},
    {"msvcrt.dll", "_initterm", fn(&inittermStandIn)},
    {"msvcrt.dll", "_lock", fn(&lockStandIn)},
    {"msvcrt.dll", "_unlock", fn(&unlockStandIn)},
    {"msvcrt.dll", "__iob_func", fn(&iobStandIn)},
    {"msvcrt.dll", "fwrite", fn(&fwriteStandIn)},
    {"msvcrt.dll", "fputc", fn(&fputcStandIn)},
    {"msvcrt.dll", "vfprintf", fn(&vfprintfStandIn)},
    {"msvcrt.dll", "localeconv", fn(&localeconvStandIn)},
    {"msvcrt.dll", "___lc_codepage_func", fn(&codePageStandIn)},
    {"msvcrt.dll", "___mb_cur_max_func", fn(&mbCurMaxStandIn)},
    {"kernel32.dll", "GetLastError", fn(&getLastErrorStandIn)},
    {"kernel32.dll", "InitializeCriticalSection", fn(&initializeCriticalSectionStandIn)},
    {"kernel32.dll", "EnterCriticalSection", fn(&enterCriticalSectionStandIn)},
    {"kernel32.dll", "LeaveCriticalSection", fn(&leaveCriticalSectionStandIn)},
    {"kernel32.dll", "DeleteCriticalSection", fn(&deleteCriticalSectionStandIn)},
    {"kernel32.dll", "GetModuleHandleExA", fn(&getModuleHandleExAStandIn)},
    {"kernel32.dll", "GetModuleFileNameA", fn(&getModuleFileNameAStandIn)},
    {"kernel32.dll", "Sleep", fn(&sleepStandIn)},
    {"kernel32.dll", "TlsGetValue", fn(&tlsGetValueStandIn)},
    {"kernel32.dll", "IsDBCSLeadByteEx", fn(&isDbcsLeadByteExStandIn)},
    {"kernel32.dll", "MultiByteToWideChar", fn(&multiByteToWideCharStandIn)},
    {"kernel32.dll", "WideCharToMultiByte", fn(&wideCharToMultiByteStandIn)},
    {"kernel32.dll", "VirtualQuery", fn(&virtualQueryStandIn)},
    {"kernel32.dll", "VirtualProtect", fn(&virtualProtectStandIn)},
};

}  // namespace

std::vector<const void*> liveBlocks() {
  std::lock_guard<std::mutex> lock(ledgerMutex);
  return ledger();
}

void* standIn(const char* library, const char* name) {
  for (const Entry& e : table)
    if (strcasecmp(std::string(e.library).c_str(), library) == 0 && e.name == name)
      return e.function;
  return nullptr;
}

std::vector<std::string> standInNames() {
  std::vector<std::string> names;
  for (const Entry& e : table) names.push_back(std::string(e.library) + "!" + std::string(e.name));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pe
