/*
 * Loads an ARM64 DLL into this process and keeps a process-wide list of loaded images for lookups
 * by address. Image::load reads the file, copies its sections into a private mapping, relocates
 * them, binds imports and exports through small stubs, sets up thread-local data, fixes page
 * protections and finally runs the image's attach code. Calls into the image go through callIn or
 * an export's stub; callIn first brings the calling thread's block up to date. The image list and
 * the TLS templates are guarded by imagesMutex, which is not recursive, so it must be released
 * before any image code runs or refreshTls is called.
 */
#include "tests/loaders/pe/image.h"

#include <ctype.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "tests/loaders/pe/format.h"
#include "tests/loaders/pe/stand_ins.h"

extern "C" {
uint64_t pe_call_in(const void* function, void* teb, uint64_t a0, uint64_t a1, uint64_t a2);
void pe_export_enter();
void pe_call_out();
// C linkage gives this an unmangled name that assembly can call. It goes through
// currentThreadBlock, so the TLS copies are refreshed before the pointer is returned.
void* pe_current_teb() { return pe::currentThreadBlock(); }
}

namespace pe {

namespace {

constexpr size_t pageSize = 0x1000;  // Windows' and this system's
// Rounds up to a whole page: 0x1001 becomes 0x2000, while 0 and 0x1000 stay as they are. The mask
// works because pageSize is a power of two.
size_t pageRound(size_t n) { return (n + pageSize - 1) & ~(pageSize - 1); }

// --- the loaded images, for the lookups by address and the thread-local blocks --------------------

std::mutex imagesMutex;
// Holds plain pointers and owns nothing: an image adds itself in loadMapped and removes itself in
// its destructor. Hold imagesMutex while using the list. The local static is built on first use,
// whatever the order of static initialisation.
std::vector<Image*>& images() {
  static std::vector<Image*> all;
  return all;
}

// Each image with a TLS directory gets an index, as TlsAlloc would give, and every thread that
// runs the image's code a copy of its template there. An index is used again after the image
// unloads: the generation tells a thread's copy of the old image from one of the new.
struct TlsTemplate {
  // Points into the image's own mapping, so the entry must be cleared under imagesMutex before
  // that mapping goes away, as the destructor does.
  const uint8_t* data = nullptr;
  size_t dataSize = 0, zeroFill = 0;
  uint64_t generation = 0;  // 0: the index is free
};
constexpr int tlsIndices = 64;
// Guarded by imagesMutex, like tlsGenerations below.
TlsTemplate tlsTemplates[tlsIndices];
uint64_t tlsGenerations;

// A thread's block: Windows' TEB at the offsets the C runtime reads, then the thread-local array
// the TEB points to and this thread's copies of each image's template.
constexpr size_t tebSize = 0x1000;
constexpr size_t tebStackBase = 0x08, tebStackLimit = 0x10, tebSelf = 0x30;
constexpr size_t tebThreadLocalArray = 0x58, tebLastError = 0x68;
// The TEB holds pointers to itself and to the tls array beside it, so a block must stay at the
// address where it was constructed.
struct ThreadBlock {
  alignas(16) uint8_t teb[tebSize] = {};
  uint8_t* tls[tlsIndices] = {};
  uint64_t tlsGeneration[tlsIndices] = {};
  ThreadBlock() {
    pthread_attr_t attributes;
    void* stack = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstack(&attributes, &stack, &size);
      pthread_attr_destroy(&attributes);
    }
    // pthread reports the lowest address of the stack, while Windows' StackBase is the high end: a
    // stack at 0x10000 of size 0x8000 gives base 0x18000 and limit 0x10000.
    store(tebStackBase, static_cast<uint8_t*>(stack) + size);
    store(tebStackLimit, stack);
    store(tebSelf, teb);
    store(tebThreadLocalArray, tls);
  }
  // Runs at thread exit. Entries with no copy are null, which free accepts.
  ~ThreadBlock() {
    for (uint8_t* block : tls) free(block);
  }
  void store(size_t offset, const void* pointer) { memcpy(teb + offset, &pointer, sizeof pointer); }
  // Brings the thread's copies up to date with the images loaded now.
  void refreshTls() {
    // Held during the copy too, so that an image cannot withdraw its template and unmap the source
    // bytes while they are being read.
    std::lock_guard<std::mutex> lock(imagesMutex);
    for (int i = 0; i < tlsIndices; ++i) {
      const TlsTemplate& t = tlsTemplates[i];
      // If index 0 held an image of generation 1 and a new image took it over as generation 2, a
      // thread that still records 1 drops its old copy here and makes a new one. An unchanged
      // generation keeps the thread's copy along with the values it has written there.
      if (tlsGeneration[i] == t.generation) continue;
      free(tls[i]);
      tls[i] = nullptr;
      tlsGeneration[i] = t.generation;
      // Generation 0 means the image has gone: the old copy was freed above and the entry stays
      // null.
      if (!t.generation) continue;
      // calloc supplies the zero-filled tail after the template's bytes. The extra byte keeps the
      // request above zero when the template is empty, so that null can only mean a failed
      // allocation.
      tls[i] = static_cast<uint8_t*>(calloc(1, t.dataSize + t.zeroFill + 1));
      if (tls[i]) memcpy(tls[i], t.data, t.dataSize);
    }
  }
};

// Constructed on a thread's first call and destroyed when that thread ends. It does not refresh
// the TLS copies; currentThreadBlock does.
ThreadBlock& threadBlock() {
  thread_local ThreadBlock block;
  return block;
}

// Maps section flags to a PAGE_* value, testing execute first, then write: execute with read
// (0x60000000) gives 0x20, read with write (0xC0000000) gives 0x04. An executable or writable
// section counts as readable even without the read flag.
uint32_t pageProtectionOf(uint32_t characteristics) {
  const bool execute = characteristics & sectionExecute, write = characteristics & sectionWrite;
  if (execute) return write ? 0x40 : 0x20;  // PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READ
  if (write) return 0x04;                   // PAGE_READWRITE
  return (characteristics & sectionRead) ? 0x02 : 0x01;  // PAGE_READONLY, PAGE_NOACCESS
}

// The copy-on-write values 0x08 and 0x80 become ordinary writable pages, since the image is a
// private mapping already. A value outside the list, including one with extra modifier bits such
// as 0x104, gives -1, which Image::protect turns into a refusal.
int posixProtectionOf(uint32_t pageProtection) {
  switch (pageProtection) {
    case 0x01: return PROT_NONE;
    case 0x02: return PROT_READ;
    case 0x04:
    case 0x08: return PROT_READ | PROT_WRITE;
    case 0x10: return PROT_EXEC;
    case 0x20: return PROT_READ | PROT_EXEC;
    case 0x40:
    case 0x80: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

// The 32-byte stub: x16 = target, x17 = the crossing, br x17 (crossing_arm64.S).
constexpr size_t stubSize = 32;
// The two loads are PC-relative: the one at offset 0 reads offset 16 (the target), the one at
// offset 4 reads offset 24 (the crossing). The 16 bytes of code and the literals must therefore
// stay together in this layout. Using x16 and x17, the registers the ABI leaves to such veneers,
// keeps the call's arguments intact.
void writeStub(uint8_t* at, const void* target, void (*crossing)()) {
  const uint32_t code[4] = {0x58000090,   // ldr x16, .+16
                            0x580000B1,   // ldr x17, .+20
                            0xD61F0220,   // br x17
                            0xD503201F};  // nop
  memcpy(at, code, sizeof code);
  const uint64_t literals[2] = {reinterpret_cast<uint64_t>(target),
                                reinterpret_cast<uint64_t>(crossing)};
  memcpy(at + 16, literals, sizeof literals);
}

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string windowsPathOf(const std::string& path) {
  std::string windows = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

}  // namespace

// Refreshes before returning, so a thread that existed before an image was loaded still gets its
// copy of that image's template. Takes imagesMutex, so the caller must not hold it.
void* currentThreadBlock() {
  ThreadBlock& block = threadBlock();
  block.refreshTls();
  return block.teb;
}

// Refers to the field inside the TEB, so image code that reads offset 0x68 and host code that uses
// this reference see the same value.
uint32_t& lastError() {
  return *reinterpret_cast<uint32_t*>(threadBlock().teb + tebLastError);
}

// Fetching the block here refreshes the thread's TLS copies before the function runs.
uint64_t Image::callIn(const void* function, uint64_t a0, uint64_t a1, uint64_t a2) {
  return pe_call_in(function, currentThreadBlock(), a0, a1, a2);
}

// On failure the half-built image is destroyed on return, and its destructor releases whatever
// loadMapped had acquired by then. *error is written only on failure and must not be null then.
std::unique_ptr<Image> Image::load(const std::string& path, std::string* error) {
  std::unique_ptr<Image> image(new Image);
  const std::string why = image->loadMapped(path);
  if (!why.empty()) {
    *error = path + ": " + why;
    return nullptr;
  }
  return image;
}

std::string Image::loadMapped(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  // Compares by subtraction, so that a large offset and size from the file cannot wrap around and
  // appear to fit.
  auto fits = [&](size_t offset, size_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  uint16_t dos = 0;
  uint32_t peOffset = 0, signature = 0;
  // 0x40 bytes cover both fields read next: the magic at 0 and the four-byte header offset at
  // 0x3C.
  if (!fits(0, 0x40)) return "is not a PE image (too short)";
  memcpy(&dos, file.data(), 2);
  memcpy(&peOffset, file.data() + dosNewHeaderOffset, 4);
  if (dos != dosMagic || !fits(peOffset, 4 + sizeof(FileHeader) + sizeof(OptionalHeader64)))
    return "is not a PE image";
  memcpy(&signature, file.data() + peOffset, 4);
  if (signature != peSignature) return "is not a PE image (no PE signature)";
  FileHeader header;
  memcpy(&header, file.data() + peOffset + 4, sizeof header);
  if (header.machine != machineArm64)
    return "the image is for machine " + hex(header.machine) + ", not ARM64 (0xaa64)";
  if (!(header.characteristics & fileDll)) return "the image is not a DLL";
  OptionalHeader64 optional;
  // 24 is the 4-byte signature plus the 20-byte file header.
  memcpy(&optional, file.data() + peOffset + 24, sizeof optional);
  if (optional.magic != optionalMagic64 || header.optionalHeaderSize < sizeof optional ||
      optional.directoriesPresent < directoryCount)
    return "the image has no PE32+ optional header with all its directories";
  const DataDirectory* directories = optional.directories;
  if (directories[directoryDelayImport].size != 0)
    return "the image has delay-load imports, which are not handled";
  if (directories[directoryBaseRelocation].size == 0)
    return "the image has no base relocations, and it is never mapped at its preferred base here";

  // Mapped wherever this system puts it: in practice never at the preferred base, so that every
  // address the image holds must come through its relocations.
  mappingSize_ = pageRound(optional.imageSize);
  void* mapped = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
  if (mapped == MAP_FAILED) return "cannot map " + std::to_string(mappingSize_) + " bytes";
  // Stored at once, so the destructor unmaps it if a later step fails.
  mapping_ = static_cast<uint8_t*>(mapped);
  // The same test for RVAs against the mapping: with 0x5000 bytes mapped, 8 bytes at 0x4FFC are
  // refused because only 4 remain.
  auto inImage = [&](uint64_t rva, uint64_t size) {
    return rva <= mappingSize_ && size <= mappingSize_ - rva;
  };
  if (!fits(0, optional.headersSize) || !inImage(0, optional.headersSize))
    return "the headers lie outside the file";
  memcpy(mapping_, file.data(), optional.headersSize);

  // Uses the optional header's size as the file states it, which may be larger than the structure
  // read above.
  const size_t sectionTable = peOffset + 24 + header.optionalHeaderSize;
  if (!fits(sectionTable, size_t{header.sectionCount} * sizeof(SectionHeader)))
    return "the section table lies outside the file";
  // The headers are recorded as a read-only section at RVA 0, so that the protection pass and
  // sectionProtection cover them too.
  sections_.push_back({0, static_cast<uint32_t>(pageRound(optional.headersSize)), 0x02});
  for (uint16_t i = 0; i < header.sectionCount; ++i) {
    SectionHeader s;
    memcpy(&s, file.data() + sectionTable + i * sizeof s, sizeof s);
    const uint32_t size = std::max(s.virtualSize, s.rawSize);
    // mprotect works on whole pages, hence the demand for a page-aligned start.
    if (!inImage(s.rva, size) || (s.rva & (pageSize - 1)))
      return "section " + std::string(s.name, strnlen(s.name, 8)) + " lies outside the image";
    const uint32_t raw = std::min(s.rawSize, size);
    if (raw && !fits(s.rawOffset, raw))
      return "section " + std::string(s.name, strnlen(s.name, 8)) + " lies outside the file";
    // Bytes beyond the raw data stay zero from the anonymous mapping: with virtualSize 0x1800 and
    // rawSize 0x600, 0x600 bytes are copied, the rest reads as zero, and 0x2000 bytes are recorded
    // for protection.
    if (raw) memcpy(mapping_ + s.rva, file.data() + s.rawOffset, raw);
    sections_.push_back({s.rva, static_cast<uint32_t>(pageRound(size)),
                         pageProtectionOf(s.characteristics)});
  }
  for (int d : {directoryExport, directoryImport, directoryBaseRelocation, directoryTls})
    if (!inImage(directories[d].rva, directories[d].size))
      return "directory " + std::to_string(d) + " lies outside the image";

  // Base relocations: DIR64 adds the distance from the preferred base; ABSOLUTE is padding.
  const uint64_t delta = reinterpret_cast<uint64_t>(mapping_) - optional.imageBase;
  for (uint32_t at = directories[directoryBaseRelocation].rva,
                end = at + directories[directoryBaseRelocation].size;
       at + sizeof(BaseRelocationBlock) <= end;) {
    BaseRelocationBlock block;
    memcpy(&block, mapping_ + at, sizeof block);
    // A block smaller than its own header would also keep the outer loop from advancing properly,
    // so it is refused here.
    if (block.size < sizeof block || block.size > end - at) return "a base relocation block is broken";
    for (uint32_t e = sizeof block; e + 2 <= block.size; e += 2) {
      uint16_t entry;
      memcpy(&entry, mapping_ + at + e, 2);
      // The top four bits are the type and the low twelve the offset in the page: entry 0xA123 in
      // a block for page 0x3000 is a DIR64 at RVA 0x3123.
      const uint16_t type = entry >> 12;
      const uint64_t rva = uint64_t{block.pageRva} + (entry & 0xFFF);
      if (type == relocationAbsolute) continue;
      if (type != relocationDir64)
        return "unknown base relocation type " + std::to_string(type) + " at RVA " + hex(rva);
      if (!inImage(rva, 8)) return "a base relocation lies outside the image";
      uint64_t value;
      memcpy(&value, mapping_ + rva, 8);
      value += delta;
      memcpy(mapping_ + rva, &value, 8);
    }
    at += block.size;
  }

  // Imports, by name, each bound to its stand-in through a stub of the stub page.
  struct Binding {
    uint64_t slot;  // RVA in the import address table
    void* standIn;
  };
  // Collected first and written later: the stub area can be sized only once the imports and
  // exports have been counted.
  std::vector<Binding> bindings;
  // Returns null unless the string starts and ends inside the mapping, so callers can use the
  // result as an ordinary C string.
  auto textAt = [&](uint64_t rva) -> const char* {
    if (!inImage(rva, 1) || !memchr(mapping_ + rva, 0, mappingSize_ - rva)) return nullptr;
    return reinterpret_cast<const char*>(mapping_ + rva);
  };
  for (uint32_t at = directories[directoryImport].rva;; at += sizeof(ImportDescriptor)) {
    if (!inImage(at, sizeof(ImportDescriptor))) return "the import directory is broken";
    ImportDescriptor d;
    memcpy(&d, mapping_ + at, sizeof d);
    // The descriptor list ends at an entry without a name; the directory's size is not consulted.
    if (d.name == 0) break;
    const char* library = textAt(d.name);
    if (!library) return "an import's library name lies outside the image";
    for (uint32_t i = 0;; ++i) {
      // Without a separate lookup table the names are read from the address table itself. That
      // works because its slots are not overwritten until the bindings are applied below.
      const uint64_t lookup = uint64_t{d.lookupTable ? d.lookupTable : d.addressTable} + 8 * i;
      if (!inImage(lookup, 8) || !inImage(uint64_t{d.addressTable} + 8 * i, 8))
        return "the import table of " + std::string(library) + " is broken";
      uint64_t entry;
      memcpy(&entry, mapping_ + lookup, 8);
      if (entry == 0) break;
      if (entry & importByOrdinal)
        return "imports ordinal " + std::to_string(entry & 0xFFFF) + " from " + library +
               ", which is not handled";
      const char* name = textAt(entry + 2);  // after the hint
      if (!name) return "an import's name lies outside the image";
      void* s = standIn(library, name);
      if (!s)
        return "imports " + std::string(name) + " from " + library + ", which has no stand-in";
      bindings.push_back({uint64_t{d.addressTable} + 8 * i, s});
      // Windows library names ignore case, so they are lowered here to give one spelling; the
      // function's name keeps its case.
      std::string lower = library;
      for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      imports_.push_back(lower + "!" + name);
    }
  }

  // Exports by name; a forwarded one points back into the export directory.
  const DataDirectory& exportDirectory = directories[directoryExport];
  struct Found {
    std::string name;
    uint32_t rva;
  };
  std::vector<Found> found;
  if (exportDirectory.size) {
    ExportDirectory e;
    if (!inImage(exportDirectory.rva, sizeof e)) return "the export directory is broken";
    memcpy(&e, mapping_ + exportDirectory.rva, sizeof e);
    // The counts are widened to 64 bits before multiplying, so a huge nameCount fails the range
    // test and does not wrap to a small size.
    if (!inImage(e.names, 4ull * e.nameCount) || !inImage(e.nameOrdinals, 2ull * e.nameCount) ||
        !inImage(e.functions, 4ull * e.functionCount))
      return "the export directory is broken";
    for (uint32_t i = 0; i < e.nameCount; ++i) {
      uint32_t nameRva, rva;
      uint16_t ordinal;
      memcpy(&nameRva, mapping_ + e.names + 4 * i, 4);
      // This value indexes the function table directly, without ordinalBase: a value of 5 selects
      // the entry at byte 20.
      memcpy(&ordinal, mapping_ + e.nameOrdinals + 2 * i, 2);
      const char* name = textAt(nameRva);
      if (!name || ordinal >= e.functionCount) return "the export directory is broken";
      memcpy(&rva, mapping_ + e.functions + 4 * ordinal, 4);
      if (rva >= exportDirectory.rva && rva < exportDirectory.rva + exportDirectory.size)
        return "the export " + std::string(name) + " is forwarded, which is not handled";
      if (!inImage(rva, 1)) return "the export " + std::string(name) + " lies outside the image";
      found.push_back({name, rva});
    }
  }

  // The added byte keeps the size above zero when there are no stubs, since mmap rejects a zero
  // length. Three imports and two exports need 160 bytes and get one page.
  stubsSize_ = pageRound((bindings.size() + found.size()) * stubSize + 1);
  void* stubs = mmap(nullptr, stubsSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stubs == MAP_FAILED) return "cannot map the stubs";
  stubs_ = static_cast<uint8_t*>(stubs);
  // Import stubs come first and export stubs follow: after three imports, the first exported
  // function's stub starts at offset 0x60.
  for (const Binding& b : bindings) {
    uint8_t* stub = stubs_ + stubSize * stubCount_++;
    writeStub(stub, b.standIn, &pe_call_out);
    const uint64_t address = reinterpret_cast<uint64_t>(stub);
    // The slot may belong to a section that ends up read-only. This write relies on the mapping
    // still being writable until the protection pass near the end.
    memcpy(mapping_ + b.slot, &address, 8);
  }
  for (const Found& f : found) {
    Export e{f.name, mapping_ + f.rva, nullptr};
    // The mask 0xF0 matches the executable PAGE_* values 0x10 to 0x80. It reads the protections
    // recorded in sections_, as the pages themselves are still plain read-write. Exports elsewhere
    // are variables and keep a null stub.
    if (sectionProtection(e.address) & 0xF0) {  // in code: a function
      e.stub = stubs_ + stubSize * stubCount_++;
      writeStub(e.stub, e.address, &pe_export_enter);
    }
    exports_.push_back(std::move(e));
  }
  std::sort(imports_.begin(), imports_.end());
  std::sort(exports_.begin(), exports_.end(),
            [](const Export& a, const Export& b) { return a.name < b.name; });
  // The stubs are complete at this point; after this call the area can no longer be written.
  if (mprotect(stubs_, stubsSize_, PROT_READ | PROT_EXEC) != 0) return "cannot protect the stubs";
  // AArch64 does not keep the instruction cache in step with data writes, so freshly written code
  // must be synchronised before it runs.
  __builtin___clear_cache(reinterpret_cast<char*>(stubs_),
                          reinterpret_cast<char*>(stubs_ + stubsSize_));

  // The thread-local template and the TLS callbacks, all addresses already relocated.
  if (directories[directoryTls].size) {
    TlsDirectory64 tls;
    if (directories[directoryTls].size < sizeof tls) return "the TLS directory is broken";
    memcpy(&tls, mapping_ + directories[directoryTls].rva, sizeof tls);
    const uint64_t base = reinterpret_cast<uint64_t>(mapping_);
    // An address below the base wraps to a huge value, which inImage then rejects.
    auto rvaOf = [&](uint64_t address) { return address - base; };
    if (tls.rawDataEnd < tls.rawDataStart ||
        !inImage(rvaOf(tls.rawDataStart), tls.rawDataEnd - tls.rawDataStart) ||
        !inImage(rvaOf(tls.indexAddress), 4))
      return "the TLS directory points outside the image";
    // A zero callbacks field means there is no array, and the loop body never runs; otherwise the
    // walk stops at the null entry.
    for (uint64_t at = tls.callbacks; tls.callbacks; at += 8) {
      if (!inImage(rvaOf(at), 8)) return "the TLS callbacks lie outside the image";
      uint64_t callback;
      memcpy(&callback, reinterpret_cast<const void*>(at), 8);
      if (!callback) break;
      if (!inImage(rvaOf(callback), 4)) return "a TLS callback lies outside the image";
      tlsCallbacks_.push_back(reinterpret_cast<uint8_t*>(callback));
    }
    // Held from the search for a free index until the template is stored, so that two loads cannot
    // claim the same one.
    std::lock_guard<std::mutex> lock(imagesMutex);
    for (int i = 0; i < tlsIndices && tlsIndex_ < 0; ++i)
      if (!tlsTemplates[i].generation) tlsIndex_ = i;
    if (tlsIndex_ < 0) return "more images with thread-local data than this loader holds";
    // The counter is incremented before use, so generations start at 1 and 0 keeps its meaning of
    // a free index.
    tlsTemplates[tlsIndex_] = {reinterpret_cast<const uint8_t*>(tls.rawDataStart),
                               tls.rawDataEnd - tls.rawDataStart, tls.zeroFillSize,
                               ++tlsGenerations};
    const uint32_t index = static_cast<uint32_t>(tlsIndex_);
    // Tells the module its index, which its code uses to find its block in the thread-local array.
    // Done before the protection pass, while the page is surely writable.
    memcpy(reinterpret_cast<void*>(tls.indexAddress), &index, 4);
  }

  // Must follow the relocations, import slots and TLS index, which write to pages that may become
  // read-only or executable here.
  for (const Section& s : sections_)
    if (mprotect(mapping_ + s.rva, s.size, posixProtectionOf(s.protection)) != 0)
      return "cannot protect the sections";
  __builtin___clear_cache(reinterpret_cast<char*>(mapping_),
                          reinterpret_cast<char*>(mapping_ + mappingSize_));

  windowsPath_ = windowsPathOf(path);
  {
    // Listed before any of its code runs, so that start-up code can already be found through
    // containing and protect. The inner scope releases the mutex before the callbacks, which need
    // it for refreshTls.
    std::lock_guard<std::mutex> lock(imagesMutex);
    images().push_back(this);
  }
  // As LoadLibrary: the TLS callbacks, then the entry point (MinGW's DllMainCRTStartup, which
  // runs the C runtime's start-up and then DllMain). A FALSE from the entry fails the load, after
  // the process detach the system sends then.
  entryPoint_ = optional.entryPoint ? mapping_ + optional.entryPoint : nullptr;
  // Set before the calls, so that an image refused by its entry point still gets its detach from
  // the destructor. Loads that failed earlier skip it, as none of their code has run.
  attached_ = true;
  runAttachCallbacks(dllProcessAttach);
  // The entry point returns a 32-bit BOOL, so the upper half of the 64-bit result carries no
  // meaning and is cut off before the comparison.
  if (entryPoint_ &&
      static_cast<int32_t>(callIn(entryPoint_, reinterpret_cast<uint64_t>(mapping_),
                                  dllProcessAttach, 0)) == 0)
    return "the entry point refused the process attach";
  return {};
}

// Runs the callbacks in the order of the image's array, for detach as well as attach, passing the
// mapping's address as the module handle.
void Image::runAttachCallbacks(uint32_t reason) {
  for (uint8_t* callback : tlsCallbacks_)
    callIn(callback, reinterpret_cast<uint64_t>(mapping_), reason, 0);
}

Image::~Image() {
  // As FreeLibrary: the TLS callbacks first here too, then the entry point.
  if (attached_) {
    // Detach code runs while the image is still listed, mapped and in possession of its TLS index,
    // since it may use all three.
    runAttachCallbacks(dllProcessDetach);
    if (entryPoint_) callIn(entryPoint_, reinterpret_cast<uint64_t>(mapping_), dllProcessDetach, 0);
  }
  {
    std::lock_guard<std::mutex> lock(imagesMutex);
    std::erase(images(), this);
    // Resets the generation to 0, freeing the index. Other threads release their copies at their
    // next refresh or when they exit.
    if (tlsIndex_ >= 0) tlsTemplates[tlsIndex_] = {};
  }
  if (tlsIndex_ >= 0) threadBlock().refreshTls();  // this thread's copy goes now
  if (stubs_) munmap(stubs_, stubsSize_);
  if (mapping_) munmap(mapping_, mappingSize_);
}

void* Image::symbol(const char* name) const {
  for (const Export& e : exports_)
    if (e.name == name) return e.stub ? e.stub : e.address;
  return nullptr;
}

void* Image::exportAddress(const char* name) const {
  for (const Export& e : exports_)
    if (e.name == name) return e.address;
  return nullptr;
}

std::vector<std::string> Image::exportNames() const {
  std::vector<std::string> names;
  for (const Export& e : exports_) names.push_back(e.name);
  return names;
}

bool Image::contains(const void* address) const {
  const uint8_t* p = static_cast<const uint8_t*>(address);
  return p >= mapping_ && p < mapping_ + mappingSize_;
}

// Answers from the recorded sections, not from the system. It takes no lock, which lets protect
// call it while holding imagesMutex.
uint32_t Image::sectionProtection(const void* address) const {
  if (!contains(address)) return 0;
  const size_t rva = static_cast<const uint8_t*>(address) - mapping_;
  for (const Section& s : sections_)
    if (rva >= s.rva && rva < s.rva + s.size) return s.protection;
  return 0x01;  // PAGE_NOACCESS: between sections
}

// The returned pointer is not owned, and the mutex is released on return, so the caller must make
// sure the image stays loaded while using it.
const Image* Image::containing(const void* address) {
  std::lock_guard<std::mutex> lock(imagesMutex);
  for (const Image* image : images())
    if (image->contains(address)) return image;
  return nullptr;
}

bool Image::protect(const void* address, size_t size, uint32_t pageProtection,
                    uint32_t* previous) {
  const int posix = posixProtectionOf(pageProtection);
  const uint8_t* first = static_cast<const uint8_t*>(address);
  std::lock_guard<std::mutex> lock(imagesMutex);
  for (Image* image : images()) {
    if (!image->contains(first)) continue;
    // Refuses unknown protections, empty ranges and ranges whose last byte falls outside the image
    // that holds the first.
    if (posix < 0 || size == 0 || !image->contains(first + size - 1)) return false;
    *previous = image->sectionProtection(address);
    // Widens the range to whole pages: 16 bytes at offset 0x1FF8 run from 0x1000 to 0x3000, so
    // both pages they touch are changed.
    const size_t start = (first - image->mapping_) & ~(pageSize - 1);
    const size_t end = pageRound(first + size - image->mapping_);
    if (mprotect(image->mapping_ + start, end - start, posix) != 0) return false;
    // What VirtualQuery answers from now on, for a whole section changed at once.
    for (Section& s : image->sections_)
      if (s.rva == start && s.size == end - start) s.protection = pageProtection;
    return true;
  }
  return false;
}

}  // namespace pe
