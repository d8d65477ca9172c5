// The parts of the PE/COFF format the test loader reads, laid out as in the file (little-endian,
// as every Windows image is).
#pragma once

#include <stdint.h>

namespace pe {

inline constexpr uint16_t dosMagic = 0x5A4D;        // "MZ"
inline constexpr uint32_t peSignature = 0x00004550;  // "PE\0\0"
inline constexpr uint32_t dosNewHeaderOffset = 0x3C;
inline constexpr uint16_t machineArm64 = 0xAA64;
inline constexpr uint16_t optionalMagic64 = 0x20B;  // PE32+
inline constexpr uint16_t fileDll = 0x2000;

struct FileHeader {
  uint16_t machine;
  uint16_t sectionCount;
  uint32_t timeDateStamp;
  uint32_t symbolTable;
  uint32_t symbolCount;
  uint16_t optionalHeaderSize;
  uint16_t characteristics;
};
static_assert(sizeof(FileHeader) == 20);

struct DataDirectory {
  uint32_t rva;
  uint32_t size;
};

enum Directory : uint32_t {
  directoryExport = 0,
  directoryImport = 1,
  directoryBaseRelocation = 5,
  directoryTls = 9,
  directoryDelayImport = 13,
  directoryCount = 16,
};

struct OptionalHeader64 {
  uint16_t magic;
  uint8_t linkerMajor, linkerMinor;
  uint32_t codeSize, initializedDataSize, uninitializedDataSize;
  uint32_t entryPoint;
  uint32_t codeBase;
  uint64_t imageBase;
  uint32_t sectionAlignment, fileAlignment;
  uint16_t versions[6];
  uint32_t win32Version;
  uint32_t imageSize;
  uint32_t headersSize;
  uint32_t checksum;
  uint16_t subsystem;
  uint16_t dllCharacteristics;
  uint64_t stackReserve, stackCommit, heapReserve, heapCommit;
  uint32_t loaderFlags;
  uint32_t directoriesPresent;
  DataDirectory directories[directoryCount];
};
static_assert(sizeof(OptionalHeader64) == 240);

inline constexpr uint32_t sectionExecute = 0x20000000;
inline constexpr uint32_t sectionRead = 0x40000000;
inline constexpr uint32_t sectionWrite = 0x80000000;

struct SectionHeader {
  char name[8];
  uint32_t virtualSize;
  uint32_t rva;
  uint32_t rawSize;
  uint32_t rawOffset;
  uint32_t relocations, lineNumbers;
  uint16_t relocationCount, lineNumberCount;
  uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40);

struct ImportDescriptor {
  uint32_t lookupTable;  // the names, as linked
  uint32_t timeDateStamp;
  uint32_t forwarderChain;
  uint32_t name;
  uint32_t addressTable;  // what the loader fills with the bound addresses
};
static_assert(sizeof(ImportDescriptor) == 20);
inline constexpr uint64_t importByOrdinal = uint64_t{1} << 63;

struct ExportDirectory {
  uint32_t characteristics, timeDateStamp;
  uint16_t major, minor;
  uint32_t name;
  uint32_t ordinalBase;
  uint32_t functionCount, nameCount;
  uint32_t functions, names, nameOrdinals;
};
static_assert(sizeof(ExportDirectory) == 40);

struct BaseRelocationBlock {
  uint32_t pageRva;
  uint32_t size;  // of the block, this header included
};
inline constexpr uint16_t relocationAbsolute = 0;  // padding
inline constexpr uint16_t relocationDir64 = 10;

struct TlsDirectory64 {  // addresses, not RVAs: relocated like any pointer
  uint64_t rawDataStart, rawDataEnd;
  uint64_t indexAddress;
  uint64_t callbacks;  // a null-terminated array of function addresses
  uint32_t zeroFillSize;
  uint32_t characteristics;
};
static_assert(sizeof(TlsDirectory64) == 40);

// The reasons a DLL's entry point and TLS callbacks are called with.
inline constexpr uint32_t dllProcessDetach = 0;
inline constexpr uint32_t dllProcessAttach = 1;

}  // namespace pe
