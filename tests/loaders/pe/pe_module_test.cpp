// The Windows ARM64 modules run through the test PE loader: what the shared end-to-end tests
// cannot see from loader::LoadedModule (the image itself, its imports, DllMain called directly,
// the folders the entry finds, the crossings' x18), and the loader's refusals of what it does not
// handle.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/loaders/pe/format.h"
#include "tests/loaders/pe/image.h"
#include "tests/loaders/pe/stand_ins.h"
#include "tests/support/file_patch.h"
#include "tests/support/scratch_dir.h"
#include "tests/vst3/module_bundle.h"

namespace {

namespace fs = std::filesystem;
using moduletest::bundleBinary;

const std::string clapFile = [] {
  const char* other = std::getenv("RATEBOUND_TEST_CLAP");
  return std::string(other && *other ? other : RATEBOUND_CLAP_FILE);
}();

// The texts the module holds in blocks from the allocation stand-ins: its folders, which start
// with the drive. The C runtime's own block (its table of exit functions) is left out.
std::vector<std::string> heldFolders() {
  std::vector<std::string> texts;
  for (const void* block : pe::liveBlocks())
    if (strncmp(static_cast<const char*>(block), "Z:\\", 3) == 0)
      texts.emplace_back(static_cast<const char*>(block));
  return texts;
}

// The folders the module computes from its own path: the DLL's folder and the bundle's
// Resources folder beside it.
std::vector<std::string> foldersOf(const std::string& windowsPath) {
  const std::string binaryFolder = windowsPath.substr(0, windowsPath.rfind('\\'));
  return {binaryFolder, binaryFolder.substr(0, binaryFolder.rfind('\\')) + "\\Resources"};
}

TEST(PeImage, MapsTheDllWithItsExportsAndStandInsForExactlyTheModulesImports) {
  std::string error;
  auto vst3 = pe::Image::load(bundleBinary(), &error);
  ASSERT_TRUE(vst3) << error;
  auto clap = pe::Image::load(clapFile, &error);
  ASSERT_TRUE(clap) << error;
  EXPECT_EQ(vst3->exportNames(), (std::vector<std::string>{"DllMain", "GetPluginFactory"}));
  EXPECT_EQ(clap->exportNames(), (std::vector<std::string>{"clap_entry"}));

  // A function export is reached through a stub that sets x18; the data export is itself.
  EXPECT_NE(vst3->symbol("GetPluginFactory"), vst3->exportAddress("GetPluginFactory"));
  EXPECT_EQ(pe::Image::containing(vst3->exportAddress("GetPluginFactory")), vst3.get());
  EXPECT_EQ(clap->symbol("clap_entry"), clap->exportAddress("clap_entry"));
  EXPECT_EQ(pe::Image::containing(clap->symbol("clap_entry")), clap.get());
  EXPECT_EQ(vst3->symbol("ModuleEntry"), nullptr);

  // The path as GetModuleFileName reports it on drive Z:, and the table of stand-ins holds no
  // function that neither module imports.
  EXPECT_EQ(vst3->windowsPath().rfind("Z:\\", 0), 0u) << vst3->windowsPath();
  EXPECT_EQ(vst3->windowsPath().find('/'), std::string::npos) << vst3->windowsPath();
  std::set<std::string> imported(vst3->importNames().begin(), vst3->importNames().end());
  imported.insert(clap->importNames().begin(), clap->importNames().end());
  EXPECT_EQ(std::vector<std::string>(imported.begin(), imported.end()), pe::standInNames());
}

// The loader ran the entry point as LoadLibrary does: the module holds its two folders. DllMain
// called again counts nested attaches, and only the last detach frees them.
TEST(PeEntry, DllMainCountsAttachesAndHoldsTheFoldersUntilTheLastDetach) {
  ASSERT_TRUE(pe::liveBlocks().empty());
  std::string error;
  auto image = pe::Image::load(bundleBinary(), &error);
  ASSERT_TRUE(image) << error;
  const std::vector<std::string> folders = foldersOf(image->windowsPath());
  EXPECT_EQ(heldFolders(), folders);
  EXPECT_EQ(folders[0].substr(folders[0].size() - 19), "\\Contents\\arm64-win");

  using DllMain = int32_t (*)(const void*, uint32_t, void*);
  auto dllMain = reinterpret_cast<DllMain>(image->symbol("DllMain"));
  ASSERT_NE(dllMain, nullptr);
  EXPECT_EQ(dllMain(image->base(), pe::dllProcessAttach, nullptr), 1);
  EXPECT_EQ(heldFolders(), folders) << "a nested attach computes nothing";
  EXPECT_EQ(dllMain(image->base(), pe::dllProcessDetach, nullptr), 1);
  EXPECT_EQ(heldFolders(), folders) << "one attach remains";
  EXPECT_EQ(dllMain(image->base(), pe::dllProcessDetach, nullptr), 1);
  EXPECT_TRUE(heldFolders().empty()) << "the last detach frees the folders";
  EXPECT_EQ(dllMain(image->base(), pe::dllProcessAttach, nullptr), 1);
  EXPECT_EQ(heldFolders(), folders) << "attached again after the last detach";
  image.reset();
  EXPECT_TRUE(pe::liveBlocks().empty()) << "the unload's detach frees them";
}

// A path beyond MAX_PATH: GetModuleFileNameA cuts it to the buffer, and the module reads it again
// into larger blocks until it is whole.
TEST(PeEntry, AModuleInAFolderBeyondMaxPathFindsItsWholeFolders) {
  ScratchDir scratch("ratebound-pe");
  ASSERT_FALSE(scratch.path().empty());
  std::string deep = scratch.path();
  for (int i = 0; i < 4; ++i) deep += "/folder-" + std::string(93, 'x');
  const std::string binary = deep + "/Deep.vst3/Contents/arm64-win/Deep.vst3";
  fs::create_directories(fs::path(binary).parent_path());
  fs::copy_file(bundleBinary(), binary);
  std::string error;
  auto image = pe::Image::load(binary, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_GT(image->windowsPath().size(), 400u);
  EXPECT_EQ(heldFolders(), foldersOf(image->windowsPath()));
  image.reset();
  EXPECT_TRUE(pe::liveBlocks().empty());
}

// Calls into the image and out of it to the stand-ins give the caller's x18 back, whatever the
// module's thread block is.
TEST(PeCrossing, TheCallersX18IsGivenBackAcrossCallsInAndOut) {
  std::string error;
  auto image = pe::Image::load(bundleBinary(), &error);
  ASSERT_TRUE(image) << error;
  void* getFactory = image->symbol("GetPluginFactory");
  ASSERT_NE(getFactory, nullptr);
  const uint64_t mark = 0x5EED18;
  uint64_t after = 0;
  void* factory = nullptr;
  register uint64_t x18 asm("x18") = mark;
  asm volatile(
      "blr %[function]\n"
      "mov %[factory], x0\n"
      "mov %[after], x18\n"
      : [after] "=r"(after), [factory] "=r"(factory), "+r"(x18)
      : [function] "r"(getFactory)
      : "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13",
        "x14", "x15", "x16", "x17", "x30", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16",
        "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29",
        "v30", "v31", "cc", "memory");
  EXPECT_EQ(after, mark);
  EXPECT_NE(factory, nullptr);
}

// The C runtime's vfprintf, which the modules' start-up code reports with, reads Windows' va_list:
// a plain pointer to 8-byte slots, a double in its slot like any other argument, long 32 bits.
TEST(PeStandIns, VfprintfReadsWindowsArgumentSlots) {
  using Iob = uint8_t* (*)();
  using Vfprintf = int (*)(void*, const char*, const uint64_t*);
  auto iob = reinterpret_cast<Iob>(pe::standIn("MSVCRT.dll", "__iob_func"));
  auto vfprintf = reinterpret_cast<Vfprintf>(pe::standIn("msvcrt.dll", "vfprintf"));
  ASSERT_TRUE(iob && vfprintf);
  const uint64_t slots[] = {0xFFFFFFFFu, std::bit_cast<uint64_t>(2.5),
                            reinterpret_cast<uint64_t>("text"), 0x1234567890ull};
  testing::internal::CaptureStdout();
  const int length = vfprintf(iob() + 48, "%ld %g %s %llx", slots);  // stdout, the second FILE
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1 2.5 text 1234567890");
  EXPECT_EQ(length, 22);
}

// What MinGW's relocator of pseudo-relocations would ask (our modules have none): the pages of a
// loaded image, their protection, and a change of it.
TEST(PeStandIns, VirtualQueryAndProtectAnswerForTheImagesPages) {
  std::string error;
  auto image = pe::Image::load(bundleBinary(), &error);
  ASSERT_TRUE(image) << error;
  using Query = size_t (*)(const void*, void*, size_t);
  using Protect = int32_t (*)(const void*, size_t, uint32_t, uint32_t*);
  auto query = reinterpret_cast<Query>(pe::standIn("kernel32.dll", "VirtualQuery"));
  auto protect = reinterpret_cast<Protect>(pe::standIn("kernel32.dll", "VirtualProtect"));
  ASSERT_TRUE(query && protect);
  const uint8_t* code = static_cast<const uint8_t*>(image->exportAddress("GetPluginFactory"));
  struct {  // MEMORY_BASIC_INFORMATION, 64-bit
    const void* base;
    const void* allocationBase;
    uint32_t allocationProtection;
    size_t regionSize;
    uint32_t state, protection, type;
  } info;
  static_assert(sizeof info == 48);
  ASSERT_EQ(query(code, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.base, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(code) & ~0xFFFull));
  EXPECT_EQ(info.allocationBase, image->base());
  EXPECT_EQ(info.protection, 0x20u) << "PAGE_EXECUTE_READ";
  EXPECT_EQ(info.type, 0x1000000u) << "MEM_IMAGE";
  EXPECT_TRUE(image->contains(static_cast<const uint8_t*>(info.base) + info.regionSize - 1));
  uint32_t previous = 0;
  ASSERT_EQ(protect(code, 8, 0x40 /* PAGE_EXECUTE_READWRITE */, &previous), 1);
  EXPECT_EQ(previous, 0x20u);
  ASSERT_EQ(protect(code, 8, 0x20, &previous), 1);
  EXPECT_EQ(query(&info, &info, sizeof info), 0u) << "not an image's page";
  EXPECT_EQ(protect(&info, 8, 0x04, &previous), 0);
}

// The loader refuses what it does not handle, each with its one-line reason: a copy of the DLL
// with one thing changed.
using testsupport::patch;
using testsupport::readAt;
using testsupport::readFile;

size_t fileHeaderAt(const std::vector<uint8_t>& file) {
  return readAt<uint32_t>(file, pe::dosNewHeaderOffset) + 4;
}
size_t directoryAt(const std::vector<uint8_t>& file, int directory) {
  return fileHeaderAt(file) + sizeof(pe::FileHeader) + offsetof(pe::OptionalHeader64, directories) +
         directory * sizeof(pe::DataDirectory);
}

// The file offset of an RVA, through the section table.
size_t fileOffset(const std::vector<uint8_t>& file, uint32_t rva) {
  const pe::FileHeader header = readAt<pe::FileHeader>(file, fileHeaderAt(file));
  const size_t table = fileHeaderAt(file) + sizeof header + header.optionalHeaderSize;
  for (uint16_t i = 0; i < header.sectionCount; ++i) {
    const auto s = readAt<pe::SectionHeader>(file, table + i * sizeof(pe::SectionHeader));
    if (rva >= s.rva && rva < s.rva + s.rawSize) return s.rawOffset + (rva - s.rva);
  }
  ADD_FAILURE() << "no section holds RVA " << rva;
  return 0;
}

void replaceText(std::vector<uint8_t>& file, const std::string& from, const std::string& to) {
  EXPECT_TRUE(testsupport::replaceEvery(file, from, to)) << from;
}

TEST(PeLoader, RefusesWhatItDoesNotHandleWithItsReason) {
  const std::vector<uint8_t> original = readFile(bundleBinary());
  ASSERT_FALSE(original.empty());
  using Edit = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* what;
    Edit edit;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"another machine",
       [](std::vector<uint8_t>& f) { patch(f, fileHeaderAt(f), uint16_t{0x8664}); },
       "the image is for machine 0x8664, not ARM64"},
      {"not a DLL",
       [](std::vector<uint8_t>& f) {
         const size_t at = fileHeaderAt(f) + offsetof(pe::FileHeader, characteristics);
         patch(f, at, static_cast<uint16_t>(readAt<uint16_t>(f, at) & ~pe::fileDll));
       },
       "is not a DLL"},
      {"delay-load imports",
       [](std::vector<uint8_t>& f) {
         patch(f, directoryAt(f, pe::directoryDelayImport),
               readAt<pe::DataDirectory>(f, directoryAt(f, pe::directoryImport)));
       },
       "delay-load imports, which are not handled"},
      {"an import without a stand-in",
       [](std::vector<uint8_t>& f) {
         replaceText(f, std::string("\0strlen\0", 8), std::string("\0strlex\0", 8));
       },
       "imports strlex from msvcrt.dll, which has no stand-in"},
      {"an import by ordinal",
       [](std::vector<uint8_t>& f) {
         const auto imports = readAt<pe::DataDirectory>(f, directoryAt(f, pe::directoryImport));
         const auto first = readAt<pe::ImportDescriptor>(f, fileOffset(f, imports.rva));
         patch(f, fileOffset(f, first.lookupTable), pe::importByOrdinal | 7);
       },
       "imports ordinal 7 from"},
      {"an unknown relocation type",
       [](std::vector<uint8_t>& f) {
         const auto relocations =
             readAt<pe::DataDirectory>(f, directoryAt(f, pe::directoryBaseRelocation));
         const size_t entry = fileOffset(f, relocations.rva) + sizeof(pe::BaseRelocationBlock);
         const uint16_t first = readAt<uint16_t>(f, entry);
         patch(f, entry, static_cast<uint16_t>((first & 0xFFF) | (3 << 12)));  // HIGHLOW
       },
       "unknown base relocation type 3 at RVA"},
      {"no base relocations",
       [](std::vector<uint8_t>& f) {
         patch(f, directoryAt(f, pe::directoryBaseRelocation), pe::DataDirectory{0, 0});
       },
       "has no base relocations"},
      {"not a PE image",
       [](std::vector<uint8_t>& f) { f[0] = 'X'; },
       "is not a PE image"},
  };
  ScratchDir scratch("ratebound-pe");
  ASSERT_FALSE(scratch.path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = original;
    c.edit(file);
    const std::string path = scratch.path() + "/ratebound.vst3";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::string error;
    EXPECT_EQ(pe::Image::load(path, &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_TRUE(pe::liveBlocks().empty()) << "nothing refused ran the module's code";
}

}  // namespace
