// The built Windows module as a Windows host meets it: the bundle's DLL found by the loader,
// loaded with LoadLibrary (the system runs DllMain), and its factory and processor answering in
// the COM byte order.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "host/module_loader.h"
#include "vst3/abi/component.h"
#include "vst3/abi/uid.h"

namespace {

// As in module_bundle.h: RATEBOUND_TEST_BUNDLE names another bundle to test, the release's.
const std::string bundleDir = [] {
  // An unset variable and an empty one both fall back to the bundle of this build. The lambda runs
  // once, during static initialization, so changing the environment later has no effect on the
  // tests.
  const char* other = getenv("RATEBOUND_TEST_BUNDLE");
  return std::string(other && *other ? other : RATEBOUND_BUNDLE_DIR);
}();

// Spelled out as raw memory rather than built with makeUid, so a byte-order mistake there cannot
// cancel itself out in the comparisons below.
const unsigned char pluginCid[16] = {0x64, 0x5E, 0x6D, 0x4A, 0x8C, 0x24, 0x5B, 0x44,
                                     0x98, 0x5E, 0x80, 0x7E, 0x03, 0x35, 0x6D, 0x44};
const unsigned char controllerCid[16] = {0x5A, 0x90, 0xF9, 0x4B, 0x5D, 0x51, 0x47, 0x4F,
                                         0x97, 0xE7, 0xFE, 0x2A, 0xE5, 0xC9, 0x78, 0x9C};

// The bundle text is kept as given, forward slashes included, while the appended part uses
// backslashes. The file name repeats the last path component, whether a backslash, a slash or
// nothing stands before it.
TEST(WindowsModule, BinaryIsTheDllNamedAfterTheBundleFolder) {
  struct Case {
    const char *bundle, *binary;
  };
  const Case cases[] = {
      {"C:\\Plugins\\ratebound.vst3",
       "C:\\Plugins\\ratebound.vst3\\Contents\\x86_64-win\\ratebound.vst3"},
      {"C:/Plugins/Other.vst3", "C:/Plugins/Other.vst3\\Contents\\x86_64-win\\Other.vst3"},
      {"ratebound.vst3", "ratebound.vst3\\Contents\\x86_64-win\\ratebound.vst3"},
  };
  for (const Case& c : cases) EXPECT_EQ(loader::moduleBinaryPath(c.bundle), c.binary) << c.bundle;
}

TEST(WindowsModule, LoadsFromTheBundleAndAnswersInComByteOrder) {
  std::string error;
  auto module = loader::LoadedModule::open(bundleDir, &error);
  // Fatal, because everything below dereferences module.
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->binaryPath(), loader::moduleBinaryPath(bundleDir));
  // GetModuleHandleA only finds modules already mapped into the process and adds no reference, so
  // a non-null result shows that the system loader holds this very path.
  EXPECT_NE(GetModuleHandleA(module->binaryPath().c_str()), nullptr);
  EXPECT_NE(module->symbol("DllMain"), nullptr);  // exported by name beside the factory getter

  vst3::IPluginFactory3* factory = module->factory();
  vst3::PClassInfo info;
  // Fatal as well: info is uninitialized until this call succeeds. Class 0 has to be the
  // component, so the order of the factory's classes matters here.
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &info), vst3::kResultOk);
  EXPECT_EQ(memcmp(info.cid, pluginCid, 16), 0);

  void* obj = nullptr;
  // The class is asked for by the literal bytes and the interface by makeUid's result, so both
  // must be in COM order for the call to succeed.
  ASSERT_EQ(factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(pluginCid),
                                          vst3::iidIComponent.bytes, &obj),
            vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  char reported[16] = {};
  EXPECT_EQ(component->vtbl->getControllerClassId(component, reported), vst3::kResultOk);
  EXPECT_EQ(memcmp(reported, controllerCid, 16), 0);
  // A count of 0 shows that createInstance handed over exactly one reference and that nothing
  // since has kept another. The call goes through a table inside the DLL, so it must come while
  // module is alive.
  EXPECT_EQ(component->vtbl->release(component), 0u);
}

TEST(WindowsModule, FolderWithoutTheModuleIsRefusedWithAReason) {
  std::string error;
  // The two refusals come from different stages: this folder passes as a directory but has no
  // binary to load, while the missing one below is turned down as no bundle at all.
  EXPECT_FALSE(loader::LoadedModule::open(bundleDir + "\\Contents\\Resources", &error));
  EXPECT_NE(error.find("LoadLibrary failed"), std::string::npos) << error;
  EXPECT_FALSE(loader::LoadedModule::open(bundleDir + "\\missing.vst3", &error));
  EXPECT_NE(error.find("is not a VST3 bundle directory"), std::string::npos) << error;
}

}  // namespace
