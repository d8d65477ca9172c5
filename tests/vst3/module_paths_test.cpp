// The Linux entry and exit as the loaded module runs them: the reference count and the two
// directories, read back from the probe module (the same entry code plus three exports).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string probeBundle = RATEBOUND_PROBE_BUNDLE_DIR;
const std::string platformFolder = "/Contents/" RATEBOUND_PLATFORM_FOLDER;

// One load of the probe. Each test starts from a freshly loaded copy: nothing else keeps the
// probe loaded, so dlclose unloads it and the next dlopen starts with zeroed state.
class Probe {
 public:
  explicit Probe(const std::string& file) {
    EXPECT_EQ(dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "probe still loaded";
    handle_ = dlopen(file.c_str(), RTLD_LAZY);
    if (!handle_) {
      ADD_FAILURE() << dlerror();
      return;
    }
    entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    refs = reinterpret_cast<int32_t (*)()>(dlsym(handle_, "probeRefs"));
    bindir = reinterpret_cast<const char* (*)()>(dlsym(handle_, "probeBindir"));
    datadir = reinterpret_cast<const char* (*)()>(dlsym(handle_, "probeDatadir"));
    EXPECT_TRUE(entry && exit && refs && bindir && datadir);
  }
  ~Probe() {
    if (handle_) dlclose(handle_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool loaded() const { return entry && exit && refs && bindir && datadir; }

  bool (*entry)(void*) = nullptr;
  bool (*exit)() = nullptr;
  int32_t (*refs)() = nullptr;
  const char* (*bindir)() = nullptr;
  const char* (*datadir)() = nullptr;

 private:
  void* handle_ = nullptr;
};

std::string probeFile(const std::string& bundle) { return bundle + platformFolder + "/probe.so"; }

std::string resolved(const std::string& path) { return fs::canonical(path).string(); }

TEST(ModulePaths, FirstEntryFindsTheModuleFolderAndTheResourceFolder) {
  Probe probe(probeFile(probeBundle));
  ASSERT_TRUE(probe.loaded());
  ASSERT_TRUE(probe.entry(nullptr));
  EXPECT_EQ(probe.refs(), 1);
  const std::string bundle = resolved(probeBundle);
  EXPECT_STREQ(probe.bindir(), (bundle + platformFolder).c_str());
  EXPECT_STREQ(probe.datadir(), (bundle + "/Contents/Resources").c_str());
  EXPECT_TRUE(probe.exit());
}

TEST(ModulePaths, NestedEntriesShareTheStringsUntilTheLastExit) {
  Probe probe(probeFile(probeBundle));
  ASSERT_TRUE(probe.loaded());
  ASSERT_TRUE(probe.entry(nullptr));
  const char* bindir = probe.bindir();
  const char* datadir = probe.datadir();
  const std::string bindirText = bindir;

  EXPECT_TRUE(probe.entry(nullptr));
  EXPECT_EQ(probe.refs(), 2);
  EXPECT_EQ(probe.bindir(), bindir);
  EXPECT_EQ(probe.datadir(), datadir);

  EXPECT_TRUE(probe.exit()) << "references remain";
  EXPECT_EQ(probe.refs(), 1);
  EXPECT_EQ(bindirText, probe.bindir()) << "still held after a non-final exit";

  EXPECT_TRUE(probe.exit()) << "the last exit frees both strings";
  EXPECT_EQ(probe.refs(), 0);

  // Entered again, the module computes the strings anew.
  ASSERT_TRUE(probe.entry(nullptr));
  EXPECT_EQ(probe.refs(), 1);
  EXPECT_EQ(bindirText, probe.bindir());
  EXPECT_TRUE(probe.exit());
}

TEST(ModulePaths, ExitWithoutEntryGoesBelowZeroAndFreesNothing) {
  Probe probe(probeFile(probeBundle));
  ASSERT_TRUE(probe.loaded());
  EXPECT_FALSE(probe.exit()) << "no entry was outstanding";
  EXPECT_EQ(probe.refs(), -1);
  EXPECT_EQ(probe.bindir(), nullptr);
  EXPECT_EQ(probe.datadir(), nullptr);
}

// A bundle reached through a symbolic link, to the bundle folder or to the module file itself:
// the directories are those of the link's target, never those of the link.
TEST(ModulePaths, SymbolicLinksResolveToTheTargetsDirectories) {
  ScratchDir scratch("ratebound-paths");
  ASSERT_FALSE(scratch.path().empty());
  const std::string linkedBundle = scratch.path() + "/linked.vst3";
  fs::create_directory_symlink(resolved(probeBundle), linkedBundle);
  const std::string linkedFileBundle = scratch.path() + "/file.vst3";
  fs::create_directories(linkedFileBundle + platformFolder);
  fs::create_symlink(resolved(probeFile(probeBundle)), probeFile(linkedFileBundle));

  const std::string bundle = resolved(probeBundle);
  for (const std::string& file : {probeFile(linkedBundle), probeFile(linkedFileBundle)}) {
    SCOPED_TRACE(file);
    Probe probe(file);
    ASSERT_TRUE(probe.loaded());
    ASSERT_TRUE(probe.entry(nullptr));
    EXPECT_STREQ(probe.bindir(), (bundle + platformFolder).c_str());
    EXPECT_STREQ(probe.datadir(), (bundle + "/Contents/Resources").c_str());
    EXPECT_TRUE(probe.exit());
  }
}

}  // namespace
