// The bundle on disk as hosts find and load it: the module file's place, its entry and exit
// called directly, the loader's answers for broken bundles, and the generated moduleinfo.json.
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/vst3/module_bundle.h"
#include "tests/support/scratch_dir.h"
#include "vst3/abi/factory.h"

namespace {

namespace fs = std::filesystem;
using moduletest::bundleBinary;
using moduletest::bundleDir;
using moduletest::platformFolder;

// The module file opened directly, without the loader, so that a test decides what to call.
class RawModule {
 public:
  // Fatal assertions do not compile in a constructor, so a failed load is only recorded here and
  // the members stay null. Each test must assert loaded() before it calls through them.
  RawModule() {
    // RTLD_NOLOAD loads nothing: it gives null unless the library is already in the process. A
    // copy left mapped would bring its old entry count and other static state into this test.
    EXPECT_EQ(dlopen(bundleBinary().c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr)
        << "the module is still loaded from an earlier test";
    handle_ = dlopen(bundleBinary().c_str(), RTLD_LAZY);
    EXPECT_NE(handle_, nullptr) << dlerror();
    if (!handle_) return;
    // dlsym gives null for a missing name, which loaded() turns into one answer for all three
    // functions.
    entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    getFactory = reinterpret_cast<vst3::IPluginFactory3* (*)()>(dlsym(handle_, "GetPluginFactory"));
  }
  // Runs on an early return from a failed ASSERT as well, so the next RawModule finds the library
  // gone. It does not call exit: a test that enters the module balances that itself.
  ~RawModule() {
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  RawModule(const RawModule&) = delete;
  RawModule& operator=(const RawModule&) = delete;

  bool loaded() const { return entry && exit && getFactory; }
  // Handed to entry as its argument. It stays valid until the destructor closes it.
  void* handle() const { return handle_; }

  // These point into the mapped library, so they must not be called once the RawModule is
  // destroyed.
  bool (*entry)(void*) = nullptr;
  bool (*exit)() = nullptr;
  vst3::IPluginFactory3* (*getFactory)() = nullptr;

 private:
  void* handle_ = nullptr;
};

TEST(Bundle, HostsFindTheModuleFileInThePlatformFolder) {
  // Compared as text, so the loader must build the same folder name and separators as
  // bundleBinary(), not merely a path that leads to the same file.
  EXPECT_EQ(loader::moduleBinaryPath(bundleDir), bundleBinary());
  EXPECT_TRUE(fs::is_regular_file(bundleBinary()));
  EXPECT_TRUE(fs::is_directory(bundleDir + "/Contents/Resources"));
}

// The outstanding entries go 1, 2, then 1, 0 with the two exits, and 1, 0 again for the last pair.
// The library stays mapped throughout, so the second round shows that entry can set up again what
// the last exit took down, without a fresh load.
TEST(ModuleEntry, EveryExitThatMatchesAnEntryReportsSuccess) {
  RawModule module;
  ASSERT_TRUE(module.loaded());
  EXPECT_TRUE(module.entry(module.handle()));
  EXPECT_TRUE(module.entry(module.handle()));
  EXPECT_TRUE(module.exit()) << "one reference remains";
  EXPECT_TRUE(module.exit()) << "the last exit frees the directories";
  EXPECT_TRUE(module.entry(module.handle())) << "entered again after the last exit";
  EXPECT_TRUE(module.exit());
}

TEST(ModuleEntry, ExitWithoutEntryFailsAndIsHarmless) {
  RawModule module;
  ASSERT_TRUE(module.loaded());
  EXPECT_FALSE(module.exit()) << "no reference was outstanding";
  // The module was never entered, yet the factory must still answer with its two classes after the
  // refused exit.
  vst3::IPluginFactory3* factory = module.getFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->vtbl->countClasses(factory), 2);
}

TEST(ModuleEntry, GetPluginFactoryIsTheSameObjectBeforeDuringAndAfterUse) {
  RawModule module;
  ASSERT_TRUE(module.loaded());
  vst3::IPluginFactory3* before = module.getFactory();
  ASSERT_NE(before, nullptr);
  vst3::PFactoryInfo info{};
  EXPECT_EQ(before->vtbl->getFactoryInfo(before, &info), vst3::kResultOk);
  EXPECT_STREQ(info.vendor, "Kelvaris");
  ASSERT_TRUE(module.entry(module.handle()));
  // Asked twice while entered, so a factory made anew for each call would show up as a different
  // pointer.
  EXPECT_EQ(module.getFactory(), before);
  EXPECT_EQ(module.getFactory(), before);
  EXPECT_TRUE(module.exit());
  EXPECT_EQ(module.getFactory(), before);
}

TEST(BundleLoader, LoadsABundleReachedThroughASymbolicLink) {
  ScratchDir scratch("ratebound-bundle");
  // With an empty path the names below would land in the root of the file system.
  ASSERT_FALSE(scratch.path().empty());
  const std::string link = scratch.path() + "/ratebound.vst3";
  // The target has to be absolute: a relative one is resolved from the directory that holds the
  // link, not from the working directory in which bundleDir is meant.
  fs::create_directory_symlink(fs::canonical(bundleDir), link);
  std::string error;
  auto module = loader::LoadedModule::open(link, &error);
  ASSERT_TRUE(module) << error;
  // The loader keeps the path it was given and does not replace the link by its target.
  EXPECT_EQ(module->binaryPath(), link + platformFolder + "/" RATEBOUND_MODULE_FILE);
  vst3::IPluginFactory3* factory = module->factory();
  EXPECT_EQ(factory->vtbl->countClasses(factory), 2);
}

TEST(BundleLoader, ExplainsEachFailureOnOneLine) {
  ScratchDir scratch("ratebound-bundle");
  ASSERT_FALSE(scratch.path().empty());
  const std::string empty = scratch.path() + "/empty.vst3";
  // Contents and the platform folder exist but hold no module file, so this bundle passes the
  // directory check and fails one step later, in dlopen.
  fs::create_directories(empty + platformFolder);
  const std::string plainFile = scratch.path() + "/file.vst3";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // loader looks at it.
  std::ofstream(plainFile) << "not a bundle";

  struct Case {
    std::string bundle;
    std::string expected;  // a part of the message
  };
  // Ordered by how far the loader gets: nothing there, not a directory, no module file, and a
  // module that loads but lacks a function.
  const Case cases[] = {
      {scratch.path() + "/missing.vst3", "is not a VST3 bundle directory"},
      {plainFile, "is not a VST3 bundle directory"},
      {empty, "dlopen failed"},
      // The probe module has the entry and the exit but no factory.
      {RATEBOUND_PROBE_BUNDLE_DIR, "does not export the required 'GetPluginFactory' function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    // Fresh for each case, so a message left by the case before cannot satisfy the search below.
    std::string error;
    EXPECT_EQ(loader::LoadedModule::open(c.bundle, &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// moduleinfo.json is generated from the loaded module, so it names exactly what the factory
// reports, in the format hosts parse.
TEST(ModuleInfo, DescribesTheFactoryOfTheModuleBesideIt) {
  std::ifstream file(bundleDir + "/Contents/Resources/moduleinfo.json");
  ASSERT_TRUE(file) << "no moduleinfo.json in the bundle";
  const nlohmann::json info = nlohmann::json::parse(file);

  EXPECT_EQ(info.at("Name"), "ratebound");
  EXPECT_EQ(info.at("Version"), "1.1.0.1");
  const nlohmann::json& factory = info.at("Factory Info");
  EXPECT_EQ(factory.at("Vendor"), "Kelvaris");
  EXPECT_EQ(factory.at("URL"), "https://kelvaris.example");
  EXPECT_EQ(factory.at("E-Mail"), "support@kelvaris.example");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // Comparing the whole object also catches a flag that was added.
  EXPECT_EQ(factory.at("Flags"), (nlohmann::json{{"Unicode", true},
                                                 {"Classes Discardable", false},
                                                 {"Component Non Discardable", false}}));

  const nlohmann::json& classes = info.at("Classes");
  // Must stop the test, because indexing a const array past its end is undefined in this library.
  ASSERT_EQ(classes.size(), 2u);
  // The CID is written most significant byte first: 4A6D5E64 stands for the bytes 4A 6D 5E 64,
  // which the COM layout stores as 64 5E 6D 4A.
  const nlohmann::json processor = {{"CID", "4A6D5E64248C445B985E807E03356D44"},
                                    {"Category", "Audio Module Class"},
                                    {"Name", "Quillstone slew-rate limiter example"},
                                    {"Vendor", "Kelvaris"},
                                    {"Version", "1.1.0.1"},
                                    {"SDKVersion", "VST 3.7.9"},
                                    {"Sub Categories", {"Fx"}},
                                    {"Class Flags", 1},
                                    {"Cardinality", 2147483647}};
  // The empty list is spelled json::array() because bare braces would not give an array.
  const nlohmann::json controller = {{"CID", "4BF9905A515D4F4797E7FE2AE5C9789C"},
                                     {"Category", "Component Controller Class"},
                                     {"Name", "Quillstone slew-rate limiter example Controller"},
                                     {"Vendor", "Kelvaris"},
                                     {"Version", "1.1.0.1"},
                                     {"SDKVersion", "VST 3.7.9"},
                                     {"Sub Categories", nlohmann::json::array()},
                                     {"Class Flags", 0},
                                     {"Cardinality", 2147483647}};
  EXPECT_EQ(classes[0], processor);
  EXPECT_EQ(classes[1], controller);
}

}  // namespace
