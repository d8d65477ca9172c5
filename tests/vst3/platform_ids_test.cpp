// Identifier bytes and result codes as this build lays them out. The same source runs on Linux
// and, cross-built, on Windows (under wine), each checking its own platform's values.
#include <gtest/gtest.h>

#include <string.h>

#include "vst3/abi/base.h"
#include "vst3/abi/component.h"
#include "vst3/abi/uid.h"
#include "vst3/factory.h"

namespace {

using Bytes = unsigned char[16];

#if defined(_WIN32)
constexpr bool comLayout = true;
#else
constexpr bool comLayout = false;
#endif

// The same identifiers in the two byte orders; `native` is the one this build must use.
struct Layouts {
  // `posix` holds an identifier's bytes in written order. `com` reverses the first four bytes and
  // each of the next two pairs and leaves the last eight alone: 4A 6D 5E 64, 24 8C, 44 5B becomes
  // 64 5E 6D 4A, 8C 24, 5B 44. Both rows are written out by hand, since nothing here derives one
  // from the other.
  Bytes posix, com;
  const unsigned char* native() const { return comLayout ? com : posix; }
  const unsigned char* foreign() const { return comLayout ? posix : com; }
};

constexpr Layouts pluginCid = {{0x4A, 0x6D, 0x5E, 0x64, 0x24, 0x8C, 0x44, 0x5B, 0x98, 0x5E, 0x80,
                                0x7E, 0x03, 0x35, 0x6D, 0x44},
                               {0x64, 0x5E, 0x6D, 0x4A, 0x8C, 0x24, 0x5B, 0x44, 0x98, 0x5E, 0x80,
                                0x7E, 0x03, 0x35, 0x6D, 0x44}};
constexpr Layouts controllerCid = {{0x4B, 0xF9, 0x90, 0x5A, 0x51, 0x5D, 0x4F, 0x47, 0x97, 0xE7,
                                    0xFE, 0x2A, 0xE5, 0xC9, 0x78, 0x9C},
                                   {0x5A, 0x90, 0xF9, 0x4B, 0x5D, 0x51, 0x47, 0x4F, 0x97, 0xE7,
                                    0xFE, 0x2A, 0xE5, 0xC9, 0x78, 0x9C}};
constexpr Layouts iidIComponent = {{0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E,
                                    0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02},
                                   {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E,
                                    0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}};

const char* id(const unsigned char* bytes) { return reinterpret_cast<const char*>(bytes); }

vst3::IPluginFactory3* factory() { return &ratebound::factory; }

TEST(PlatformIds, ResultCodesHaveThePlatformValues) {
  struct Case {
    const char* name;
    vst3::tresult value;
    int32_t posix;
    // Unsigned because 0x80004002 does not fit an int32_t and the braced initializers below would
    // reject the narrowing. The cast in the loop turns it into the negative number to compare
    // with, here -2147467262.
    uint32_t com;
  };
  const Case cases[] = {
      {"kResultOk", vst3::kResultOk, 0, 0},
      {"kResultTrue", vst3::kResultTrue, 0, 0},
      {"kResultFalse", vst3::kResultFalse, 1, 1},
      {"kNoInterface", vst3::kNoInterface, -1, 0x80004002u},
      {"kInvalidArgument", vst3::kInvalidArgument, 2, 0x80070057u},
      {"kNotImplemented", vst3::kNotImplemented, 3, 0x80004001u},
      {"kOutOfMemory", vst3::kOutOfMemory, 6, 0x8007000Eu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, comLayout ? static_cast<int32_t>(c.com) : c.posix) << c.name;
  }
}

TEST(PlatformIds, ControllerClassIdHasThePlatformBytes) {
  vst3::PClassInfo info;
  // A host can learn the controller's identifier in two ways, from the factory's class list (index
  // 1 here) and from the component itself. Both must give the same bytes, or the host could not
  // find the controller that belongs to the component.
  ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), 1, &info), vst3::kResultOk);
  EXPECT_EQ(memcmp(info.cid, controllerCid.native(), 16), 0);

  void* obj = nullptr;
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), id(pluginCid.native()),
                                            id(iidIComponent.native()), &obj),
            vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  char reported[16] = {};
  EXPECT_EQ(component->vtbl->getControllerClassId(component, reported), vst3::kResultOk);
  EXPECT_EQ(memcmp(reported, controllerCid.native(), 16), 0);
  // A count of 0 shows that createInstance handed over a single reference, which the caller has to
  // release.
  EXPECT_EQ(component->vtbl->release(component), 0u);
}

TEST(PlatformIds, IdentifiersInTheOtherPlatformsOrderAreNotRecognised) {
  // The variable's own address serves as a non-null marker, so a cleared pointer can be told from
  // an untouched one. It is set again before the second call because the first one nulls it.
  void* obj = &obj;
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), id(pluginCid.foreign()),
                                            id(iidIComponent.native()), &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);  // an unknown class clears the out pointer

  obj = &obj;
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), id(pluginCid.native()),
                                            id(iidIComponent.foreign()), &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, &obj);  // a known class with an unknown interface leaves it as it was
}

}  // namespace
