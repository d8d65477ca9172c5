// The Windows entry and exit, run by the system loader and by direct DllMain calls on copies of
// the probe DLL (the entry plus a view of its state) placed in folders of the test's choosing.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ProbeState {
  int32_t refs;
  const char* bindir;
  const char* datadir;
  int32_t liveBlocks;
};

std::string directoryOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// The probe is built next to the test executable.
std::string probeFile() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  return directoryOf(std::string(self, length)) + "\\ratebound_entry_probe.dll";
}

std::string tempFolder() {
  char temp[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(temp, length) + "ratebound-entry-" + std::to_string(GetCurrentProcessId()) +
         "-" + test->name();
}

// A folder name of about 100 characters; a few of them make a path longer than MAX_PATH.
const std::string longName = "folder-" + std::string(93, 'x');

class WindowsEntry : public testing::Test {
 protected:
  void SetUp() override { root_ = tempFolder(); }
  void TearDown() override {
    unload();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The system runs the exit as it unloads the module.
  void unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  // Copies the probe to `file` and loads it from there: the system runs the entry. False when
  // the load fails; GetLastError then tells why.
  bool load(const std::string& file) {
    fs::create_directories(directoryOf(file));
    fs::copy_file(probeFile(), file, fs::copy_options::overwrite_existing);
    // The ANSI call refuses paths beyond MAX_PATH; the wide one, which hosts use, takes them.
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    module_ = LoadLibraryW(wide.c_str());
    if (!module_) return false;
    state_ = procedure<void (*)(ProbeState*)>("probeState");
    dllMain_ = procedure<BOOL (*)(DWORD)>("probeDllMain");
    failAfter_ = procedure<void (*)(int)>("probeFailAllocationAfter");
    return state_ && dllMain_ && failAfter_;
  }

  ProbeState state() const {
    ProbeState s;
    state_(&s);
    return s;
  }
  BOOL dllMain(DWORD reason) const { return dllMain_(reason); }
  void failAllocationAfter(int count) const { failAfter_(count); }

  std::string root_;

 private:
  template <typename Function>
  Function procedure(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_ = nullptr;
  void (*state_)(ProbeState*) = nullptr;
  BOOL (*dllMain_)(DWORD) = nullptr;
  void (*failAfter_)(int) = nullptr;
};

TEST_F(WindowsEntry, FindsTheBundleFoldersFromTheModulesOwnPath) {
  const std::string bundle = root_ + "\\ratebound.vst3";
  ASSERT_TRUE(load(bundle + "\\Contents\\x86_64-win\\ratebound.vst3")) << GetLastError();
  const ProbeState s = state();
  EXPECT_EQ(s.refs, 1);
  EXPECT_STREQ(s.bindir, (bundle + "\\Contents\\x86_64-win").c_str());
  EXPECT_STREQ(s.datadir, (bundle + "\\Contents\\Resources").c_str());
}

TEST_F(WindowsEntry, NestedEntriesOnlyCountAndThreadNotificationsDoNothing) {
  ASSERT_TRUE(load(root_ + "\\ratebound.vst3\\Contents\\x86_64-win\\ratebound.vst3"));
  const ProbeState first = state();

  EXPECT_EQ(dllMain(DLL_PROCESS_ATTACH), TRUE);
  ProbeState s = state();
  EXPECT_EQ(s.refs, 2);
  EXPECT_EQ(s.bindir, first.bindir);
  EXPECT_EQ(s.datadir, first.datadir);
  EXPECT_EQ(s.liveBlocks, first.liveBlocks);

  for (DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}}) {
    EXPECT_EQ(dllMain(reason), TRUE) << reason;
    EXPECT_EQ(state().refs, 2) << reason;
  }

  EXPECT_EQ(dllMain(DLL_PROCESS_DETACH), TRUE);
  s = state();
  EXPECT_EQ(s.refs, 1);
  EXPECT_EQ(s.bindir, first.bindir);
  EXPECT_EQ(s.liveBlocks, first.liveBlocks);
}

TEST_F(WindowsEntry, LastExitFreesBothStringsAndTheNextEntryRecomputesThem) {
  ASSERT_TRUE(load(root_ + "\\ratebound.vst3\\Contents\\x86_64-win\\ratebound.vst3"));
  const ProbeState loaded = state();
  const std::string bindir = loaded.bindir, datadir = loaded.datadir;

  EXPECT_EQ(dllMain(DLL_PROCESS_DETACH), TRUE);
  EXPECT_EQ(state().refs, 0);
  EXPECT_EQ(state().liveBlocks, loaded.liveBlocks - 2);

  EXPECT_EQ(dllMain(DLL_PROCESS_ATTACH), TRUE);
  const ProbeState again = state();
  EXPECT_EQ(again.refs, 1);
  EXPECT_EQ(again.liveBlocks, loaded.liveBlocks);
  EXPECT_EQ(again.bindir, bindir);
  EXPECT_EQ(again.datadir, datadir);
}

TEST_F(WindowsEntry, ExitWithoutEntryTakesRefsBelowZeroAndFreesNothing) {
  ASSERT_TRUE(load(root_ + "\\ratebound.vst3\\Contents\\x86_64-win\\ratebound.vst3"));
  ASSERT_EQ(dllMain(DLL_PROCESS_DETACH), TRUE);
  const int32_t blocks = state().liveBlocks;

  EXPECT_EQ(dllMain(DLL_PROCESS_DETACH), TRUE);
  EXPECT_EQ(state().refs, -1);
  EXPECT_EQ(state().liveBlocks, blocks);

  // An entry then merely counts back up to 0; the one after it computes the strings.
  EXPECT_EQ(dllMain(DLL_PROCESS_ATTACH), TRUE);
  EXPECT_EQ(state().refs, 0);
  EXPECT_EQ(state().liveBlocks, blocks);
  EXPECT_EQ(dllMain(DLL_PROCESS_ATTACH), TRUE);
  EXPECT_EQ(state().refs, 1);
}

TEST_F(WindowsEntry, PathLongerThanTheClassicLimitIsReadInFull) {
  std::string folder = root_;
  for (int i = 0; i < 5; ++i) folder += "\\" + longName;
  const std::string bundle = folder + "\\ratebound.vst3";
  const std::string file = bundle + "\\Contents\\x86_64-win\\ratebound.vst3";
  ASSERT_GT(file.size(), 2u * MAX_PATH);  // two rounds of growing the buffer

  ASSERT_TRUE(load(file)) << GetLastError();
  EXPECT_EQ(state().refs, 1);
  EXPECT_STREQ(state().bindir, (bundle + "\\Contents\\x86_64-win").c_str());
  EXPECT_STREQ(state().datadir, (bundle + "\\Contents\\Resources").c_str());
}

// Every allocation of a first entry fails in turn: the entry refuses, holds nothing and leaves
// refs at 0, and the next entry succeeds. A long path first allocates the larger path buffers.
TEST_F(WindowsEntry, FailedAllocationLeavesNothingHeld) {
  struct Case {
    int folders;      // long folder names above the bundle
    int allocations;  // the entry's allocations for that path
  };
  for (const Case c : {Case{0, 2}, Case{5, 4}}) {
    std::string folder = root_;
    for (int i = 0; i < c.folders; ++i) folder += "\\" + longName;
    const std::string bundle = folder + "\\ratebound.vst3";
    ASSERT_TRUE(load(bundle + "\\Contents\\x86_64-win\\ratebound.vst3")) << GetLastError();
    ASSERT_EQ(dllMain(DLL_PROCESS_DETACH), TRUE);
    const int32_t blocks = state().liveBlocks;

    for (int failing = 0; failing < c.allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << c.folders << " long folders, allocation " << failing);
      failAllocationAfter(failing);
      EXPECT_EQ(dllMain(DLL_PROCESS_ATTACH), FALSE);
      EXPECT_EQ(state().refs, 0);
      EXPECT_EQ(state().liveBlocks, blocks);
    }
    ASSERT_EQ(dllMain(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(state().datadir, (bundle + "\\Contents\\Resources").c_str());
    EXPECT_EQ(state().liveBlocks, blocks + 2);
    unload();
  }
}

// A file at a drive's root has no parent folder for the resources: the entry refuses it and the
// system does not load the module.
TEST(WindowsEntryAtRoot, ModuleAtADriveRootIsRefused) {
  const std::string file = "C:\\ratebound-entry-" + std::to_string(GetCurrentProcessId()) + ".vst3";
  if (!CopyFileA(probeFile().c_str(), file.c_str(), FALSE)) GTEST_SKIP() << "C:\\ is not writable";
  HMODULE module = LoadLibraryA(file.c_str());
  const DWORD error = GetLastError();
  if (module) FreeLibrary(module);
  DeleteFileA(file.c_str());
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

}  // namespace
