// The Mach-O records and constants the test loader reads, declared from Apple's published file
// format. Every multi-byte field of a slice is little-endian (both slices are); the universal
// file's own header is big-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace macho {

// The universal ("fat") file's header and its table of slices, big-endian.
inline constexpr uint32_t fatMagic = 0xCAFEBABE;
struct FatHeader {
  uint32_t magic;
  uint32_t archCount;
};
// One slice: its processor and where its bytes lie in the file.
struct FatArch {
  uint32_t cpuType;
  uint32_t cpuSubtype;
  uint32_t offset;
  uint32_t size;
  uint32_t align;  // a power of two
};

inline constexpr uint32_t cpuTypeX86_64 = 0x01000007;
inline constexpr uint32_t cpuTypeArm64 = 0x0100000C;
inline constexpr uint32_t cpuSubtypeX86_64All = 3;
inline constexpr uint32_t cpuSubtypeArm64All = 0;
// The high byte of a subtype carries capability bits (pointer authentication ABI versions).
inline constexpr uint32_t cpuSubtypeMask = 0x00ffffff;

// The header of one 64-bit slice; its load commands follow it.
inline constexpr uint32_t magic64 = 0xFEEDFACF;
inline constexpr uint32_t fileTypeBundle = 0x8;   // MH_BUNDLE: what a plug-in host loads
inline constexpr uint32_t flagHasTlv = 0x800000;  // MH_HAS_TLV_DESCRIPTORS: thread-local data
inline constexpr uint32_t flagWeakDefines = 0x8000;
inline constexpr uint32_t flagBindsToWeak = 0x10000;
struct Header64 {
  uint32_t magic;
  uint32_t cpuType;
  uint32_t cpuSubtype;
  uint32_t fileType;
  uint32_t commandCount;
  uint32_t commandBytes;
  uint32_t flags;
  uint32_t reserved;
};

// Every load command starts with its kind and its size in bytes.
struct LoadCommand {
  uint32_t cmd;
  uint32_t cmdSize;
};

// Load commands. Those with requiredByDyld set must be understood by a loader; the others may be
// ignored, but the test loader still names the few it reads past, and refuses every other one.
inline constexpr uint32_t requiredByDyld = 0x80000000;
inline constexpr uint32_t lcSymtab = 0x2;
inline constexpr uint32_t lcDysymtab = 0xB;
inline constexpr uint32_t lcLoadDylib = 0xC;
inline constexpr uint32_t lcSegment64 = 0x19;
inline constexpr uint32_t lcUuid = 0x1B;
inline constexpr uint32_t lcCodeSignature = 0x1D;
inline constexpr uint32_t lcDyldInfo = 0x22;
inline constexpr uint32_t lcDyldInfoOnly = 0x22 | requiredByDyld;
inline constexpr uint32_t lcVersionMinMacosx = 0x24;
inline constexpr uint32_t lcFunctionStarts = 0x26;
inline constexpr uint32_t lcDataInCode = 0x29;
inline constexpr uint32_t lcSourceVersion = 0x2A;
inline constexpr uint32_t lcBuildVersion = 0x32;
inline constexpr uint32_t lcDyldExportsTrie = 0x33 | requiredByDyld;
inline constexpr uint32_t lcDyldChainedFixups = 0x34 | requiredByDyld;

// A segment: bytes of the file mapped at vmAddr (relative to the image's preferred base, 0 for a
// bundle) with their protection; vmSize beyond fileSize is zero-filled.
inline constexpr uint32_t protRead = 0x1;
inline constexpr uint32_t protWrite = 0x2;
inline constexpr uint32_t protExecute = 0x4;
inline constexpr uint32_t segmentReadOnlyAfterFixups = 0x10;  // SG_READ_ONLY (__DATA_CONST)
struct SegmentCommand64 {
  uint32_t cmd;
  uint32_t cmdSize;
  char name[16];
  uint64_t vmAddr;
  uint64_t vmSize;
  uint64_t fileOffset;
  uint64_t fileSize;
  uint32_t maxProtection;
  uint32_t initialProtection;
  uint32_t sectionCount;
  uint32_t flags;
};

// A section of a segment; its type (low byte of flags) says what the loader must do with it.
inline constexpr uint32_t sectionTypeMask = 0xFF;
inline constexpr uint32_t sectionModInitPointers = 0x9;
inline constexpr uint32_t sectionModTermPointers = 0xA;
inline constexpr uint32_t sectionThreadLocalRegular = 0x11;
inline constexpr uint32_t sectionThreadLocalInitPointers = 0x15;  // last of the 0x11-0x15 kinds
inline constexpr uint32_t sectionInitOffsets = 0x16;
struct Section64 {
  char name[16];
  char segmentName[16];
  uint64_t addr;
  uint64_t size;
  uint32_t offset;
  uint32_t align;
  uint32_t relocationOffset;
  uint32_t relocationCount;
  uint32_t flags;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t reserved3;
};

// Where dyld's classic fixup opcodes and the export trie lie in __LINKEDIT (file offsets).
struct DyldInfoCommand {
  uint32_t cmd;
  uint32_t cmdSize;
  uint32_t rebaseOffset, rebaseSize;
  uint32_t bindOffset, bindSize;
  uint32_t weakBindOffset, weakBindSize;
  uint32_t lazyBindOffset, lazyBindSize;
  uint32_t exportOffset, exportSize;
};

// A library the image needs; the name is a C string at nameOffset from the command's start.
struct DylibCommand {
  uint32_t cmd;
  uint32_t cmdSize;
  uint32_t nameOffset;
  uint32_t timestamp;
  uint32_t currentVersion;
  uint32_t compatibilityVersion;
};

// Rebase opcodes: the high nibble is the operation, the low one its immediate.
inline constexpr uint8_t opcodeMask = 0xF0;
inline constexpr uint8_t immediateMask = 0x0F;
inline constexpr uint8_t rebaseDone = 0x00;
inline constexpr uint8_t rebaseSetTypeImm = 0x10;
inline constexpr uint8_t rebaseSetSegmentAndOffsetUleb = 0x20;
inline constexpr uint8_t rebaseAddAddrUleb = 0x30;
inline constexpr uint8_t rebaseAddAddrImmScaled = 0x40;
inline constexpr uint8_t rebaseDoRebaseImmTimes = 0x50;
inline constexpr uint8_t rebaseDoRebaseUlebTimes = 0x60;
inline constexpr uint8_t rebaseDoRebaseAddAddrUleb = 0x70;
inline constexpr uint8_t rebaseDoRebaseUlebTimesSkippingUleb = 0x80;
inline constexpr uint8_t fixupTypePointer = 1;  // the only kind a 64-bit image uses

// Bind opcodes, in the same form.
inline constexpr uint8_t bindDone = 0x00;
inline constexpr uint8_t bindSetDylibOrdinalImm = 0x10;
inline constexpr uint8_t bindSetDylibOrdinalUleb = 0x20;
inline constexpr uint8_t bindSetDylibSpecialImm = 0x30;
inline constexpr uint8_t bindSetSymbolTrailingFlagsImm = 0x40;
inline constexpr uint8_t bindSetTypeImm = 0x50;
inline constexpr uint8_t bindSetAddendSleb = 0x60;
inline constexpr uint8_t bindSetSegmentAndOffsetUleb = 0x70;
inline constexpr uint8_t bindAddAddrUleb = 0x80;
inline constexpr uint8_t bindDoBind = 0x90;
inline constexpr uint8_t bindDoBindAddAddrUleb = 0xA0;
inline constexpr uint8_t bindDoBindAddAddrImmScaled = 0xB0;
inline constexpr uint8_t bindDoBindUlebTimesSkippingUleb = 0xC0;
inline constexpr uint8_t bindSymbolWeakImport = 0x1;

// Export trie terminal flags.
inline constexpr uint64_t exportKindMask = 0x3;
inline constexpr uint64_t exportKindRegular = 0x0;
inline constexpr uint64_t exportReexport = 0x08;
inline constexpr uint64_t exportStubAndResolver = 0x10;

// What libSystem's dladdr fills in (<dlfcn.h> on macOS): the image's path and base, and the
// nearest symbol below the address, if any.
struct DlInfo {
  const char* fileName;
  void* fileBase;
  const char* symbolName;
  void* symbolAddress;
};

static_assert(sizeof(FatHeader) == 8);
static_assert(sizeof(FatArch) == 20);
static_assert(sizeof(Header64) == 32);
static_assert(sizeof(LoadCommand) == 8);
static_assert(sizeof(SegmentCommand64) == 72);
static_assert(offsetof(SegmentCommand64, vmAddr) == 24);
static_assert(offsetof(SegmentCommand64, maxProtection) == 56);
static_assert(sizeof(Section64) == 80);
static_assert(offsetof(Section64, flags) == 64);
static_assert(sizeof(DyldInfoCommand) == 48);
static_assert(offsetof(DyldInfoCommand, exportOffset) == 40);
static_assert(sizeof(DylibCommand) == 24);
static_assert(sizeof(DlInfo) == 32);
static_assert(offsetof(DlInfo, fileBase) == 8);

}  // namespace macho
