/*
 * Loads a Mach-O bundle into memory with no help from the system's own loader and answers
 * questions about the loaded image. One long function reads the file, picks the slice for this
 * processor, checks its load commands, copies the segments into a fresh mapping, applies rebases
 * and then binds, gathers the exports and finally sets page protections. Anything it does not
 * model ends the load with a reason instead of a half-working image. A bounds-checked reader feeds
 * the opcode tables and the export trie. Finished images enter a mutex-guarded list of plain
 * pointers, which the destructor leaves before it unmaps the memory.
 */
#include "tests/loaders/macho/image.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/stand_ins.h"

namespace macho {

namespace {

// Swaps unconditionally, so it is right only on a little-endian host: the bytes CA FE BA BE load
// as 0xBEBAFECA and come back as 0xCAFEBABE.
uint32_t bigEndian(uint32_t v) { return __builtin_bswap32(v); }

// Reads ULEB128/SLEB128 numbers, bytes and C strings from one table of the file, never past its
// end: a malformed table ends the read with ok() false.
class Reader {
 public:
  // Borrows the half-open range [begin, end); the buffer must outlive the reader and every string
  // view taken from it.
  Reader(const uint8_t* begin, const uint8_t* end) : p_(begin), begin_(begin), end_(end) {}
  // Sticky: once a read fails this stays false, so a caller may do several reads and check once
  // afterwards. Failed reads return 0 or an empty view, which are also valid values, so the result
  // alone proves nothing.
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ >= end_; }
  size_t position() const { return static_cast<size_t>(p_ - begin_); }
  void seek(size_t position) {
    // A position equal to the table's size is accepted and means "at the end"; one beyond it
    // leaves the reader where it was.
    if (position > static_cast<size_t>(end_ - begin_))
      ok_ = false;
    else
      p_ = begin_ + position;
  }
  uint8_t byte() {
    if (p_ >= end_) {
      ok_ = false;
      return 0;
    }
    return *p_++;
  }
  // Seven bits per byte, lowest first, with the top bit set on all but the last: E5 8E 26 gives
  // 0x65 + (0x0E << 7) + (0x26 << 14) = 624485.
  uint64_t uleb() {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const uint8_t b = byte();
      // The tenth byte is shifted by 63; an eleventh would need a shift of 70, which is undefined
      // for 64 bits, so it counts as malformed.
      if (!ok_ || shift > 63) {
        ok_ = false;
        return 0;
      }
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
  }
  int64_t sleb() {
    uint64_t value = 0;
    unsigned shift = 0;
    uint8_t b;
    do {
      b = byte();
      if (!ok_ || shift > 63) {
        ok_ = false;
        return 0;
      }
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      shift += 7;
    } while (b & 0x80);
    // Bit 0x40 of the last byte is the sign and is copied into every higher bit: the single byte
    // 0x7F gives 0x7F | (~0 << 7) = -1. After ten bytes the shift is 70 and nothing is left to
    // fill.
    if (shift < 64 && (b & 0x40)) value |= ~uint64_t{0} << shift;
    return static_cast<int64_t>(value);
  }
  // Returns a view into the file's bytes without the terminator, and steps past that terminator. A
  // string that reaches the table's end without one is a failure.
  std::string_view string() {
    const uint8_t* start = p_;
    while (p_ < end_ && *p_) ++p_;
    if (p_ >= end_) {
      ok_ = false;
      return {};
    }
    return {reinterpret_cast<const char*>(start), static_cast<size_t>(p_++ - start)};
  }

 private:
  const uint8_t* p_;
  const uint8_t* begin_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Every loaded image, for dladdr's answers. Tests load and unload from one thread at a time, but
// the module may ask from any.
std::mutex registryMutex;
// The pointers are not owned: load() adds one as its last step and ~Image removes it, both under
// registryMutex.
std::vector<const Image*> registry;

// Called if the module ever reaches the lazy binder: every lazy pointer is bound before the
// module runs, so this means a fixup was missed.
[[noreturn]] void lazyBinderReached() {
  // The message goes straight to descriptor 2, without stdio's buffers, so that it is out before
  // the abort; the - 1 leaves off the terminator.
  static const char message[] =
      "macho: the image called dyld_stub_binder: a lazy pointer was left unbound\n";
  (void)!write(2, message, sizeof message - 1);
  abort();
}

// The address bound in place of dyld_stub_binder.
void* standInForBinder() { return reinterpret_cast<void*>(&lazyBinderReached); }

}  // namespace

// Returns the image, owned by the caller, or null with the reason in *error if error is not null;
// on success *error is left alone. The steps depend on their order: rebases before binds, and
// protections after both. No code of the image runs here.
std::unique_ptr<Image> Image::load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return std::unique_ptr<Image>();
  };

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the file");
  // The whole file stays in memory until load() returns, because the slice pointer, the readers
  // and the symbol views all point into it.
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};

  // The slice of this processor: the universal file's table names each slice's place.
  size_t sliceOffset = 0;
  // For a file without a universal header the slice is the whole file, at offset 0.
  size_t sliceSize = file.size();
  if (file.size() < sizeof(FatHeader)) return fail("too short for a Mach-O file");
  FatHeader fat;
  memcpy(&fat, file.data(), sizeof fat);
  if (bigEndian(fat.magic) == fatMagic) {
    const uint32_t count = bigEndian(fat.archCount);
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      FatArch arch;
      // The count comes from the file, so each entry is checked against the file's size before it
      // is read; entry 1, for example, lies at 8 + 20 = 28 and must end by 48.
      const size_t at = sizeof fat + i * sizeof arch;
      if (at + sizeof arch > file.size()) return fail("the universal header is cut short");
      memcpy(&arch, file.data() + at, sizeof arch);
      // The first matching entry wins. The mask drops the capability bits, which would otherwise
      // make a matching subtype look different.
      if (bigEndian(arch.cpuType) != archStandIns.cpuType ||
          (bigEndian(arch.cpuSubtype) & cpuSubtypeMask) != archStandIns.cpuSubtype)
        continue;
      sliceOffset = bigEndian(arch.offset);
      sliceSize = bigEndian(arch.size);
      found = true;
    }
    if (!found) return fail(std::string("no ") + archStandIns.name + " slice");
    // The offset is compared first, so the subtraction cannot wrap; adding offset and size is
    // avoided for the same reason.
    if (sliceOffset > file.size() || sliceSize > file.size() - sliceOffset)
      return fail("the slice lies outside the file");
  }
  const uint8_t* slice = file.data() + sliceOffset;

  Header64 header;
  if (sliceSize < sizeof header) return fail("the slice is too short for a Mach-O header");
  memcpy(&header, slice, sizeof header);
  if (header.magic != magic64) return fail("not a 64-bit little-endian Mach-O file");
  // Checked even after the table matched: a file with one bare slice has no table, and a table may
  // disagree with the slice it names.
  if (header.cpuType != archStandIns.cpuType ||
      (header.cpuSubtype & cpuSubtypeMask) != archStandIns.cpuSubtype)
    return fail(std::string("the slice is not for ") + archStandIns.name);
  if (header.fileType != fileTypeBundle) return fail("not a bundle (MH_BUNDLE)");
  if (header.flags & flagHasTlv) return fail("thread-local variables are not handled");
  if (header.flags & (flagWeakDefines | flagBindsToWeak))
    return fail("weak definitions or weak binds are not handled");
  if (header.commandBytes > sliceSize - sizeof header) return fail("load commands cut short");

  // The load commands: segments, the fixup and export tables, and the one library.
  std::vector<SegmentCommand64> segments;
  DyldInfoCommand info{};
  bool haveInfo = false;
  int libraries = 0;
  size_t at = sizeof header;
  const size_t commandsEnd = sizeof header + header.commandBytes;
  for (uint32_t i = 0; i < header.commandCount; ++i) {
    LoadCommand lc;
    // at never passes commandsEnd, because each size is checked before it is added. A command is
    // at least 8 bytes long, so every round moves forward.
    if (at + sizeof lc > commandsEnd) return fail("load commands cut short");
    memcpy(&lc, slice + at, sizeof lc);
    if (lc.cmdSize < sizeof lc || lc.cmdSize > commandsEnd - at)
      return fail("a load command has a wrong size");
    const uint8_t* command = slice + at;
    switch (lc.cmd) {
      case lcSegment64: {
        SegmentCommand64 segment;
        if (lc.cmdSize < sizeof segment) return fail("a segment command is cut short");
        memcpy(&segment, command, sizeof segment);
        // The section records follow the command directly: two sections need 72 + 2 * 80 = 232
        // bytes.
        if (lc.cmdSize < sizeof segment + segment.sectionCount * sizeof(Section64))
          return fail("a segment's sections are cut short");
        for (uint32_t s = 0; s < segment.sectionCount; ++s) {
          Section64 section;
          memcpy(&section, command + sizeof segment + s * sizeof section, sizeof section);
          const uint32_t type = section.flags & sectionTypeMask;
          // Nothing here would call these functions, so an image that relies on them would run
          // without its set-up; it is refused instead.
          if (type == sectionModInitPointers || type == sectionModTermPointers ||
              type == sectionInitOffsets)
            return fail("the image has initialisers or terminators, which are not handled");
          if (type >= sectionThreadLocalRegular && type <= sectionThreadLocalInitPointers)
            return fail("thread-local variables are not handled");
        }
        // fileSize must not exceed vmSize, or the copy into the mapping below would run past the
        // segment's place.
        if (segment.fileSize > segment.vmSize || segment.fileOffset > sliceSize ||
            segment.fileSize > sliceSize - segment.fileOffset)
          return fail(std::string("segment ") +
                      std::string(segment.name, strnlen(segment.name, 16)) +
                      " lies outside the slice");
        // Empty segments are kept too, since the rebase and bind opcodes name a segment by its
        // index in this order; dropping one would shift all later indices.
        segments.push_back(segment);
        break;
      }
      case lcDyldInfo:
      case lcDyldInfoOnly:
        if (lc.cmdSize < sizeof info) return fail("the dyld info command is cut short");
        memcpy(&info, command, sizeof info);
        haveInfo = true;
        break;
      case lcLoadDylib: {
        DylibCommand dylib;
        if (lc.cmdSize < sizeof dylib) return fail("a library command is cut short");
        memcpy(&dylib, command, sizeof dylib);
        const char* name = reinterpret_cast<const char*>(command) + dylib.nameOffset;
        // The terminator must lie inside the command before strcmp may read the name.
        if (dylib.nameOffset >= lc.cmdSize || !memchr(name, 0, lc.cmdSize - dylib.nameOffset))
          return fail("a library command's name is cut short");
        if (strcmp(name, libSystemPath) != 0)
          return fail(std::string("needs the library ") + name + ", and only libSystem is handled");
        // With exactly one library, ordinal 1 in the bind opcodes can only mean libSystem.
        if (++libraries > 1) return fail("names libSystem twice");
        break;
      }
      case lcDyldChainedFixups:
        return fail("chained fixups are not handled, only dyld's classic opcodes");
      case lcSymtab:
      case lcDysymtab:
      case lcUuid:
      case lcCodeSignature:
      case lcVersionMinMacosx:
      case lcFunctionStarts:
      case lcDataInCode:
      case lcSourceVersion:
      case lcBuildVersion:
        break;  // information for other tools; nothing for a loader to do
      default: {
        // Room enough: "0x", at most eight digits and the terminator take 11 bytes.
        char number[16];
        snprintf(number, sizeof number, "0x%x", lc.cmd);
        return fail(std::string("load command ") + number + " is not handled");
      }
    }
    at += lc.cmdSize;
  }
  if (!haveInfo) return fail("no dyld info (rebase, bind and export tables)");
  if (libraries != 1) return fail("does not name libSystem, whose functions it imports");
  if (segments.empty()) return fail("no segments");
  if (info.weakBindSize != 0) return fail("weak binds are not handled");

  // One mapping for the whole image, read-write while the fixups are applied.
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Finds the span of the non-empty segments: 0x4000 bytes at 0 and 0x8000 at 0x4000 give low 0
  // and high 0xC000. If every segment is empty, high stays below low and the load is refused.
  uint64_t low = UINT64_MAX, high = 0;
  for (const SegmentCommand64& s : segments) {
    if (s.vmSize == 0) continue;
    // mprotect works on whole pages, so each segment must start on a page of the running system,
    // whatever page size the image was linked for.
    if (s.vmAddr % page || s.vmSize > UINT64_MAX - s.vmAddr)
      return fail("a segment is not page aligned");
    low = std::min(low, s.vmAddr);
    high = std::max(high, s.vmAddr + s.vmSize);
  }
  if (high <= low || high - low > (uint64_t{1} << 32))
    return fail("the segments span no sane size");
  std::unique_ptr<Image> image(new Image());
  image->path_ = path;
  // Rounded up to whole pages: with 4096-byte pages, 0xC001 becomes 0xD000.
  image->mappingSize_ = (high - low + page - 1) / page * page;
  // Anonymous memory starts as zeros, which supplies the part of each segment beyond its file
  // bytes.
  void* mapped = mmap(nullptr, image->mappingSize_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return fail("cannot map the image");
  image->mapping_ = static_cast<uint8_t*>(mapped);
  // What to add to a linked address to get its mapped one: with low 0 and the mapping at
  // 0x7f0000000000, 0x4010 becomes 0x7f0000004010.
  const uint64_t slide = reinterpret_cast<uint64_t>(image->mapping_) - low;
  for (const SegmentCommand64& s : segments) {
    if (s.vmSize == 0) continue;
    memcpy(image->mapping_ + (s.vmAddr - low), slice + s.fileOffset, s.fileSize);
    // The segment that maps the slice's first bytes holds the Mach-O header, and export addresses
    // count from there.
    if (s.fileOffset == 0 && s.fileSize != 0) image->header_ = image->mapping_ + (s.vmAddr - low);
  }
  if (!image->header_) return fail("no segment maps the header");

  auto table = [&](uint32_t offset, uint32_t size) {
    if (offset > sliceSize || size > sliceSize - offset) return Reader(slice, slice);
    return Reader(slice + offset, slice + offset + size);
  };
  auto tableInside = [&](uint32_t offset, uint32_t size) {
    return offset <= sliceSize && size <= sliceSize - offset;
  };
  // Checked up front because table() gives an empty reader for a range outside the slice, and the
  // loops below would take that for a finished table.
  if (!tableInside(info.rebaseOffset, info.rebaseSize) ||
      !tableInside(info.bindOffset, info.bindSize) ||
      !tableInside(info.lazyBindOffset, info.lazyBindSize) ||
      !tableInside(info.exportOffset, info.exportSize))
    return fail("a dyld info table lies outside the slice");

  // A pointer-sized place inside a writable segment, or null.
  auto place = [&](uint64_t segmentIndex, uint64_t offset) -> uint64_t* {
    // Also catches a table that fixes up a pointer before choosing a segment, as the index starts
    // at UINT64_MAX.
    if (segmentIndex >= segments.size()) return nullptr;
    const SegmentCommand64& s = segments[segmentIndex];
    // The last place in a segment of 0x1000 bytes is 0xFF8; vmSize < 8 is tested first so that the
    // subtraction cannot wrap. The initial protection counts here, so a segment that turns
    // read-only after the fixups still qualifies.
    if (!(s.initialProtection & protWrite) || offset % 8 || s.vmSize < 8 || offset > s.vmSize - 8)
      return nullptr;
    return reinterpret_cast<uint64_t*>(image->mapping_ + (s.vmAddr - low) + offset);
  };

  // Rebases: each pointer the linker wrote for base 0 moves by the slide.
  {
    Reader r = table(info.rebaseOffset, info.rebaseSize);
    uint64_t segmentIndex = UINT64_MAX, offset = 0;
    auto rebase = [&]() {
      uint64_t* p = place(segmentIndex, offset);
      if (!p) return false;
      *p += slide;
      // Each rebase moves on by one pointer, so the repeating opcodes cover consecutive pointers
      // without further offsets.
      offset += 8;
      return true;
    };
    bool done = false;
    while (!done && !r.atEnd() && r.ok()) {
      const uint8_t b = r.byte();
      const uint8_t imm = b & immediateMask;
      switch (b & opcodeMask) {
        case rebaseDone:
          done = true;
          break;
        case rebaseSetTypeImm:
          if (imm != fixupTypePointer) return fail("a rebase of a kind other than a pointer");
          break;
        case rebaseSetSegmentAndOffsetUleb:
          segmentIndex = imm;
          offset = r.uleb();
          break;
        case rebaseAddAddrUleb:
          // Sums wrap modulo 2^64, so a very large number steps backwards; only the place finally
          // used is checked.
          offset += r.uleb();
          break;
        case rebaseAddAddrImmScaled:
          offset += imm * 8u;
          break;
        case rebaseDoRebaseImmTimes:
          for (unsigned n = 0; n < imm; ++n)
            if (!rebase()) return fail("a rebase outside a writable segment");
          break;
        case rebaseDoRebaseUlebTimes: {
          const uint64_t n = r.uleb();
          // A huge count ends early: the offset grows by 8 each time, and place() refuses it at
          // the segment's end.
          for (uint64_t k = 0; k < n && r.ok(); ++k)
            if (!rebase()) return fail("a rebase outside a writable segment");
          break;
        }
        case rebaseDoRebaseAddAddrUleb:
          if (!rebase()) return fail("a rebase outside a writable segment");
          offset += r.uleb();
          break;
        case rebaseDoRebaseUlebTimesSkippingUleb: {
          const uint64_t n = r.uleb();
          const uint64_t skip = r.uleb();
          for (uint64_t k = 0; k < n && r.ok(); ++k) {
            if (!rebase()) return fail("a rebase outside a writable segment");
            // Added to the 8 already taken, so a skip of 8 rebases every second pointer.
            offset += skip;
          }
          break;
        }
        default:
          return fail("an unknown rebase opcode");
      }
    }
    if (!r.ok()) return fail("the rebase table is malformed");
  }

  // Binds, the non-lazy and the lazy ones alike: every import gets its stand-in now, so that
  // dyld_stub_binder, which the image's stubs would call on first use, is never reached. The
  // lazy table is a series of short programs, each ended by a DONE.
  auto bind = [&](uint32_t tableOffset, uint32_t tableSize, bool lazy) -> std::string {
    // The segment, offset, ordinal, addend and symbol persist from one opcode to the next, and in
    // the lazy table also across each DONE. The result is empty on success, otherwise the reason.
    Reader r = table(tableOffset, tableSize);
    uint64_t segmentIndex = UINT64_MAX, offset = 0;
    int64_t ordinal = 0, addend = 0;
    std::string_view symbol;
    auto doBind = [&]() -> std::string {
      // The ordinal starts at 0, so a table that binds before setting one is refused as well.
      if (ordinal != 1) return "binds a symbol to something other than libSystem";
      const std::string name(symbol);
      void* target = name == "dyld_stub_binder" ? standInForBinder() : standIn(name.c_str());
      if (!target)
        return "imports " + name +
               " from libSystem, which has no stand-in (tests/loaders/macho/stand_ins.cpp)";
      uint64_t* p = place(segmentIndex, offset);
      if (!p) return "a bind outside a writable segment";
      *p = reinterpret_cast<uint64_t>(target) + static_cast<uint64_t>(addend);
      offset += 8;
      return {};
    };
    while (!r.atEnd() && r.ok()) {
      const uint8_t b = r.byte();
      const uint8_t imm = b & immediateMask;
      std::string problem;
      switch (b & opcodeMask) {
        case bindDone:
          // In the lazy table a DONE only separates programs, and reading goes on to the table's
          // end; zero bytes that pad the end read as further DONEs and do nothing.
          if (!lazy) return {};
          break;
        case bindSetDylibOrdinalImm:
          ordinal = imm;
          break;
        case bindSetDylibOrdinalUleb:
          ordinal = static_cast<int64_t>(r.uleb());
          break;
        case bindSetDylibSpecialImm:
          return "binds to the image itself, the main program or a flat lookup";
        case bindSetSymbolTrailingFlagsImm:
          if (imm & bindSymbolWeakImport) return "a weak import is not handled";
          symbol = r.string();
          break;
        case bindSetTypeImm:
          if (imm != fixupTypePointer) return "a bind of a kind other than a pointer";
          break;
        case bindSetAddendSleb:
          addend = r.sleb();
          break;
        case bindSetSegmentAndOffsetUleb:
          segmentIndex = imm;
          offset = r.uleb();
          break;
        case bindAddAddrUleb:
          offset += r.uleb();
          break;
        case bindDoBind:
          problem = doBind();
          break;
        case bindDoBindAddAddrUleb:
          problem = doBind();
          offset += r.uleb();
          break;
        case bindDoBindAddAddrImmScaled:
          problem = doBind();
          // Comes on top of the 8 that doBind() adds: an immediate of 2 moves the offset 24 bytes
          // in all.
          offset += imm * 8u;
          break;
        case bindDoBindUlebTimesSkippingUleb: {
          const uint64_t n = r.uleb();
          const uint64_t skip = r.uleb();
          for (uint64_t k = 0; k < n && problem.empty() && r.ok(); ++k) {
            problem = doBind();
            offset += skip;
          }
          break;
        }
        default:
          return "an unknown bind opcode (threaded binds are not handled)";
      }
      if (!problem.empty()) return problem;
    }
    return r.ok() ? std::string() : std::string("the bind table is malformed");
  };
  // Binds must follow the rebases. A lazy pointer usually stands in both tables, first rebased to
  // its stub helper and then overwritten with its target; in the other order the slide would be
  // added to the finished target.
  if (std::string problem = bind(info.bindOffset, info.bindSize, false); !problem.empty())
    return fail(problem);
  if (std::string problem = bind(info.lazyBindOffset, info.lazyBindSize, true); !problem.empty())
    return fail(problem);

  // The exports: the trie walked once, each terminal a plain address in the image.
  {
    Reader r = table(info.exportOffset, info.exportSize);
    std::string problem;
    // A trie of four names is a few levels deep: a node seen twice or a deep path is a cycle
    // or garbage, refused before the recursion can exhaust the stack.
    std::set<size_t> seen;
    // The lambda receives itself as self, since it cannot name itself. The first problem stops the
    // walk: every later call returns at once.
    auto walk = [&](auto&& self, size_t node, std::string prefix, int depth) -> void {
      if (!problem.empty()) return;
      if (depth > 128 || !seen.insert(node).second) {
        problem = "the export trie does not end";
        return;
      }
      r.seek(node);
      const uint64_t terminalSize = r.uleb();
      // The children start after the terminal data, whatever part of it is read: with a one-byte
      // size of 3 at position 10, they start at 11 + 3 = 14.
      const size_t children = r.position() + terminalSize;
      if (terminalSize != 0) {
        const uint64_t flags = r.uleb();
        if (flags & (exportReexport | exportStubAndResolver) ||
            (flags & exportKindMask) != exportKindRegular) {
          problem = "the export " + prefix + " is not a plain address";
          return;
        }
        const uint64_t address = r.uleb();
        if (address >= high - low) {
          problem = "the export " + prefix + " lies outside the image";
          return;
        }
        // Keyed by the full name spelled along the path, leading underscore included. A read that
        // failed above is caught by the ok() check below, and the image is then dropped with this
        // entry.
        image->exports_[prefix] = reinterpret_cast<uintptr_t>(image->header_) + address;
      }
      r.seek(children);
      const uint8_t count = r.byte();
      // The edges are gathered before descending, because all nodes share one reader and the
      // recursion moves its position. Edges "_foo" and then "Bar" spell "_fooBar".
      std::vector<std::pair<std::string, size_t>> edges;
      for (uint8_t c = 0; c < count && r.ok(); ++c) {
        const std::string_view edge = r.string();
        edges.emplace_back(prefix + std::string(edge), static_cast<size_t>(r.uleb()));
      }
      if (!r.ok()) {
        problem = "the export trie is malformed";
        return;
      }
      for (const auto& [name, next] : edges) self(self, next, name, depth + 1);
    };
    // An empty table means no exports; walking it would fail on the root's first byte.
    if (info.exportSize != 0) walk(walk, 0, "", 0);
    if (problem.empty() && !r.ok()) problem = "the export trie is malformed";
    if (!problem.empty()) return fail(problem);
  }

  // The protections each segment asks for; __DATA_CONST becomes read-only once fixed up.
  for (const SegmentCommand64& s : segments) {
    if (s.vmSize == 0) continue;
    uint32_t want = s.initialProtection;
    // Done only now, since the binds and rebases had to write to these pages.
    if (s.flags & segmentReadOnlyAfterFixups) want &= ~protWrite;
    const int prot = (want & protRead ? PROT_READ : 0) | (want & protWrite ? PROT_WRITE : 0) |
                     (want & protExecute ? PROT_EXEC : 0);
    // The start is page aligned because both vmAddr and low are; the size is rounded up so that
    // the segment's last, partly used page is covered.
    const uint64_t size = (s.vmSize + page - 1) / page * page;
    if (mprotect(image->mapping_ + (s.vmAddr - low), size, prot) != 0)
      return fail("cannot set a segment's protection");
  }

  // Registered last, so containing() sees only images that loaded completely.
  std::lock_guard<std::mutex> lock(registryMutex);
  registry.push_back(image.get());
  return image;
}

// Leaves the registry before unmapping, so that containing() cannot find an image whose memory is
// gone. A load that fails part way also ends here; it was not registered yet, and the erase finds
// nothing. Addresses taken from the image are invalid afterwards.
Image::~Image() {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase(registry, this);
  }
  if (mapping_) munmap(mapping_, mappingSize_);
}

// Takes the C name and adds the underscore Mach-O puts before it: "foo" looks up "_foo". Null if
// the image does not export it.
void* Image::symbol(const char* name) const {
  const auto found = exports_.find(std::string("_") + name);
  return found == exports_.end() ? nullptr : reinterpret_cast<void*>(found->second);
}

// Gives the names as the trie spells them, so with the underscore that symbol() adds itself.
std::vector<std::string> Image::exportNames() const {
  std::vector<std::string> names;
  for (const auto& [name, address] : exports_) names.push_back(name);
  return names;
}

// True for the whole mapping, including gaps between segments and the rounding at the end; the
// address just past it is outside.
bool Image::contains(const void* address) const {
  const auto* p = static_cast<const uint8_t*>(address);
  return p >= mapping_ && p < mapping_ + mappingSize_;
}

// Takes the lock, so the module may ask from any thread. The result is null if no loaded image
// covers the address; otherwise it is borrowed and valid only until that image is destroyed.
const Image* Image::containing(const void* address) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (const Image* image : registry)
    if (image->contains(address)) return image;
  return nullptr;
}

}  // namespace macho
