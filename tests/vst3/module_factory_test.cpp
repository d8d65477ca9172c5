// The factory of the module loaded from the bundle: vendor, catalogue, its own interface rules,
// and what createInstance hands out, all through the factory's function table.
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/vst3/module_bundle.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"
#include "vst3/abi/uid.h"

namespace {

using moduletest::LoadedBundle;

// Not zero, so that a byte the factory cleared can be told from a byte it did not write. Two of
// them read as one UTF-16 unit give 0xA5A5.
constexpr unsigned char pattern = 0xA5;  // what the host's records hold before the call

// Fills padding too, which untouched() relies on when it compares the record byte by byte. Record
// must be a plain structure for memset to be allowed.
template <typename Record>
Record prefilled() {
  Record r;
  memset(&r, pattern, sizeof r);
  return r;
}

template <typename Record>
bool untouched(const Record& r) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i)
    if (bytes[i] != pattern) return false;
  return true;
}

// An 8-bit field holds the text and its terminator, and the host's bytes behind them.
template <size_t N>
void expectText(const char (&field)[N], const std::string& text) {
  // Leaves room for the terminator and keeps the index below inside the field. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  ASSERT_LT(text.size(), N);
  EXPECT_EQ(std::string(field, text.size()), text);
  EXPECT_EQ(field[text.size()], '\0');
  // For "Kelvaris" the terminator is byte 8 and the host's pattern must start at byte 9. For an
  // empty text everything from byte 1 on must be intact.
  for (size_t i = text.size() + 1; i < N; ++i)
    ASSERT_EQ(static_cast<unsigned char>(field[i]), pattern)
        << "byte " << i << " behind \"" << text << "\"";
}

// A UTF-16 field written whole: the text, then zero units to the end of the field.
template <size_t N>
void expectWholeText(const char16_t (&field)[N], const std::u16string& text) {
  ASSERT_LT(text.size(), N);
  EXPECT_EQ(std::u16string(field, text.size()), text);
  // Starts at the terminator itself, so one loop checks both it and the zero units behind it.
  for (size_t i = text.size(); i < N; ++i) ASSERT_EQ(field[i], 0) << "unit " << i;
}

// Class IDs are 16 bytes with no terminator, so the length is fixed and a zero byte would not cut
// the ID short.
std::string bytesOf(const char* id) { return std::string(id, 16); }

// The class IDs as the module stores them: COM order on Windows, most significant byte first
// elsewhere.
#if RATEBOUND_VST3_COM
const std::string processorCid("\x64\x5E\x6D\x4A\x8C\x24\x5B\x44\x98\x5E\x80\x7E\x03\x35\x6D\x44",
                               16);
const std::string controllerCid("\x5A\x90\xF9\x4B\x5D\x51\x47\x4F\x97\xE7\xFE\x2A\xE5\xC9\x78\x9C",
                                16);
#else
// Only the first eight bytes differ between the two layouts: one group of four and two groups of
// two are reversed, and the last eight bytes are the same.
const std::string processorCid("\x4A\x6D\x5E\x64\x24\x8C\x44\x5B\x98\x5E\x80\x7E\x03\x35\x6D\x44",
                               16);
const std::string controllerCid("\x4B\xF9\x90\x5A\x51\x5D\x4F\x47\x97\xE7\xFE\x2A\xE5\xC9\x78\x9C",
                                16);
#endif

// What the three class-info calls must report for one class. The name is held in both widths
// because the Unicode call returns UTF-16.
struct ClassRow {
  std::string cid, category, name;
  std::u16string nameW;
  uint32_t classFlags;
  std::string subCategories;
};

// The position is the class index passed to the factory: 0 for the processor, 1 for the
// controller. The rows copy the IDs above, which must therefore stay defined before this table in
// the file.
const ClassRow catalogue[2] = {
    {processorCid, "Audio Module Class", "Quillstone slew-rate limiter example",
     u"Quillstone slew-rate limiter example", 1, "Fx"},
    {controllerCid, "Component Controller Class", "Quillstone slew-rate limiter example Controller",
     u"Quillstone slew-rate limiter example Controller", 0, ""},
};

using Factory = LoadedBundle;

TEST_F(Factory, DescribesTheVendorWithoutTouchingTheBytesBehindEachText) {
  auto info = prefilled<vst3::PFactoryInfo>();
  ASSERT_EQ(factory()->vtbl->getFactoryInfo(factory(), &info), vst3::kResultOk);
  expectText(info.vendor, "Kelvaris");
  expectText(info.url, "https://kelvaris.example");
  expectText(info.email, "support@kelvaris.example");
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(factory()->vtbl->countClasses(factory()), 2);
}

TEST_F(Factory, ClassInfoCopiesTextsWithTheirTerminatorOnly) {
  for (int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    const ClassRow& row = catalogue[index];
    auto info = prefilled<vst3::PClassInfo>();
    ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), index, &info), vst3::kResultOk);
    EXPECT_EQ(bytesOf(info.cid), row.cid);
    // The same number that moduleinfo.json gives in decimal, 2147483647.
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    expectText(info.category, row.category);
    expectText(info.name, row.name);
  }
}

TEST_F(Factory, ClassInfo2KeepsTheHostsBytesBehindEveryTerminator) {
  for (int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    const ClassRow& row = catalogue[index];
    auto info = prefilled<vst3::PClassInfo2>();
    ASSERT_EQ(factory()->vtbl->getClassInfo2(factory(), index, &info), vst3::kResultOk);
    EXPECT_EQ(bytesOf(info.cid), row.cid);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    expectText(info.category, row.category);
    expectText(info.name, row.name);
    EXPECT_EQ(info.classFlags, row.classFlags);
    expectText(info.subCategories, row.subCategories);
    // The class entry leaves the vendor empty, whereas the factory's own record and
    // moduleinfo.json name it.
    expectText(info.vendor, "");
    expectText(info.version, "1.1.0.1");
    // This call reports a longer text than the Unicode one, which gives just "VST 3.7.9", the form
    // found in moduleinfo.json. The two are separate expectations and must not be merged.
    expectText(info.sdkVersion, "VST VST 3.7.9 | Marlo");
  }
}

TEST_F(Factory, ClassInfoUnicodeWritesWholeUtf16FieldsAndOneVendorUnit) {
  for (int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    const ClassRow& row = catalogue[index];
    auto info = prefilled<vst3::PClassInfoW>();
    ASSERT_EQ(factory()->vtbl->getClassInfoUnicode(factory(), index, &info), vst3::kResultOk);
    EXPECT_EQ(bytesOf(info.cid), row.cid);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    expectText(info.category, row.category);
    expectWholeText(info.name, row.nameW);
    EXPECT_EQ(info.classFlags, row.classFlags);
    expectText(info.subCategories, row.subCategories);
    // The vendor is the exception among the UTF-16 fields: a single zero unit is written and the
    // other 63 keep the host's pattern, so expectWholeText would fail on it.
    EXPECT_EQ(info.vendor[0], 0);
    for (size_t i = 1; i < 64; ++i) ASSERT_EQ(info.vendor[i], 0xA5A5) << "vendor unit " << i;
    expectWholeText(info.version, u"1.1.0.1");
    expectWholeText(info.sdkVersion, u"VST 3.7.9");
  }
}

TEST_F(Factory, ClassIndexOutsideTheCatalogueIsRejectedAndTheRecordUntouched) {
  // The first index past the end, the first below zero, and both ends of the type. The index is
  // signed, so a check against the class count alone would let the negative ones through.
  for (int32_t index : {2, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    auto info = prefilled<vst3::PClassInfo>();
    EXPECT_EQ(factory()->vtbl->getClassInfo(factory(), index, &info), vst3::kInvalidArgument);
    EXPECT_TRUE(untouched(info));
    auto info2 = prefilled<vst3::PClassInfo2>();
    EXPECT_EQ(factory()->vtbl->getClassInfo2(factory(), index, &info2), vst3::kInvalidArgument);
    EXPECT_TRUE(untouched(info2));
    auto infoW = prefilled<vst3::PClassInfoW>();
    EXPECT_EQ(factory()->vtbl->getClassInfoUnicode(factory(), index, &infoW),
              vst3::kInvalidArgument);
    EXPECT_TRUE(untouched(infoW));
  }
}

TEST_F(Factory, AnswersItsOwnInterfacesWithItselfAndNothingElse) {
  struct Case {
    const char* name;
    const vst3::Uid& iid;
    bool answered;
  };
  const Case cases[] = {
      {"FUnknown", vst3::iidFUnknown, true},
      {"IPluginFactory", vst3::iidIPluginFactory, true},
      {"IPluginFactory2", vst3::iidIPluginFactory2, true},
      {"IPluginFactory3", vst3::iidIPluginFactory3, true},
      {"IPluginBase", vst3::iidIPluginBase, false},
      {"IComponent", vst3::iidIComponent, false},
      {"IEditController", vst3::iidIEditController, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the out pointer at a valid address that is neither null nor the factory, so the
    // refused cases prove that the factory wrote null and did not merely leave the pointer alone.
    int sentinel = 0;
    void* obj = &sentinel;
    const vst3::tresult result = factory()->vtbl->queryInterface(factory(), c.iid.bytes, &obj);
    EXPECT_EQ(result, c.answered ? vst3::kResultOk : vst3::kNoInterface);
    EXPECT_EQ(obj, c.answered ? static_cast<void*>(factory()) : nullptr);
  }
}

TEST_F(Factory, IsNeverCountedAndIgnoresAHostContext) {
  // Each round releases twice and adds once, a net loss of one. Over five rounds a counted object
  // would have reached zero, whereas the factory keeps answering 1 and still works afterwards.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(factory()->vtbl->release(factory()), 1u);
    EXPECT_EQ(factory()->vtbl->release(factory()), 1u);
    EXPECT_EQ(factory()->vtbl->addRef(factory()), 1u);
  }
  // Any object with an FUnknown table will do as a context, and the factory is one that is at
  // hand.
  vst3::FUnknown* context = reinterpret_cast<vst3::FUnknown*>(factory());
  EXPECT_EQ(factory()->vtbl->setHostContext(factory(), context), vst3::kNotImplemented);
  EXPECT_EQ(factory()->vtbl->countClasses(factory()), 2);
}

// The next interface pointer of a record: its table-pointer members follow one another.
void* member(void* base, int n) { return static_cast<char*>(base) + n * sizeof(void*); }

// Valid for every interface pointer used here, because each points at a record that begins with
// its function table.
vst3::FUnknown* unknown(void* p) { return static_cast<vst3::FUnknown*>(p); }

// Gives the reference back at once, so the result serves for comparing addresses. The caller must
// hold a reference of its own, or the release would destroy the object.
void* query(void* object, const vst3::Uid& iid) {
  void* obj = nullptr;
  EXPECT_EQ(unknown(object)->vtbl->queryInterface(unknown(object), iid.bytes, &obj),
            vst3::kResultOk);
  if (obj) unknown(obj)->vtbl->release(unknown(obj));
  return obj;
}

TEST_F(Factory, CreatesTheProcessorAtTheRequestedInterfaceSlotHoldingOneReference) {
  struct Case {
    const char* name;
    const vst3::Uid& iid;
    int slot;  // member of the plugin record: IComponent, IAudioProcessor,
               // IProcessContextRequirements
  };
  // The three interfaces with slot 0 share the first table pointer. IAudioProcessor lies one
  // pointer further on, which is 8 bytes on a 64-bit target, and IProcessContextRequirements two.
  const Case cases[] = {
      {"FUnknown", vst3::iidFUnknown, 0},
      {"IPluginBase", vst3::iidIPluginBase, 0},
      {"IComponent", vst3::iidIComponent, 0},
      {"IAudioProcessor", vst3::iidIAudioProcessor, 1},
      {"IProcessContextRequirements", vst3::iidIProcessContextRequirements, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* obj = nullptr;
    ASSERT_EQ(factory()->vtbl->createInstance(factory(), processorCid.data(), c.iid.bytes, &obj),
              vst3::kResultOk);
    ASSERT_NE(obj, nullptr);
    // The component's address is the start of the record, from which the slot is counted whichever
    // interface was asked for.
    void* component = query(obj, vst3::iidIComponent);
    EXPECT_EQ(obj, member(component, c.slot));
    EXPECT_EQ(query(obj, c.iid), obj) << "the pointer the object's own queryInterface gives";
    // An answer of 2 after one addRef means the object was handed out with a count of 1. The two
    // releases then bring it to 1 and 0, so each case cleans up after itself.
    EXPECT_EQ(unknown(obj)->vtbl->addRef(unknown(obj)), 2u) << "created with one reference";
    EXPECT_EQ(unknown(obj)->vtbl->release(unknown(obj)), 1u);
    EXPECT_EQ(unknown(obj)->vtbl->release(unknown(obj)), 0u);
  }
}

TEST_F(Factory, CreatesTheControllerAtItsFirstMemberForEveryAcceptedInterface) {
  for (const vst3::Uid* iid :
       {&vst3::iidFUnknown, &vst3::iidIPluginBase, &vst3::iidIEditController}) {
    void* obj = nullptr;
    ASSERT_EQ(factory()->vtbl->createInstance(factory(), controllerCid.data(), iid->bytes, &obj),
              vst3::kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(query(obj, vst3::iidIEditController), obj);
    // The second member is reached by a query on the finished object, although createInstance
    // refuses the same interface, as the next test shows.
    EXPECT_EQ(query(obj, vst3::iidIMidiMapping), member(obj, 1));
    EXPECT_EQ(unknown(obj)->vtbl->release(unknown(obj)), 0u) << "created with one reference";
  }
}

TEST_F(Factory, RefusedInterfaceOfAKnownClassLeavesTheOutPointerAlone) {
  struct Case {
    const char* name;
    const std::string& cid;
    const vst3::Uid& iid;
  };
  const Case cases[] = {
      {"controller as IMidiMapping", controllerCid, vst3::iidIMidiMapping},
      {"controller as IComponent", controllerCid, vst3::iidIComponent},
      {"processor as IEditController", processorCid, vst3::iidIEditController},
      {"processor as IPluginFactory", processorCid, vst3::iidIPluginFactory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Here the sentinel must survive. This differs from an unknown class, for which createInstance
    // writes null, and from the factory's queryInterface, which writes null when it refuses.
    int sentinel = 0;
    void* obj = &sentinel;
    EXPECT_EQ(factory()->vtbl->createInstance(factory(), c.cid.data(), c.iid.bytes, &obj),
              vst3::kNoInterface);
    EXPECT_EQ(obj, &sentinel);
  }
}

TEST_F(Factory, UnknownClassGivesNullEvenForAValidInterface) {
  std::string nearlyProcessor = processorCid;
  // Flips the lowest bit of the last byte, 0x44 to 0x45, so a comparison that stopped before the
  // sixteenth byte would accept this ID.
  nearlyProcessor[15] ^= 1;
  std::string processorOtherOrder = processorCid;  // the Windows layout of the same words
  // Swapping 0 with 3 and 1 with 2 turns 4A 6D 5E 64 into 64 5E 6D 4A. The two swaps below turn 24
  // 8C 44 5B into 8C 24 5B 44. Only the layout of the platform the module was built for may match.
  for (int i : {0, 1}) std::swap(processorOtherOrder[i], processorOtherOrder[3 - i]);
  std::swap(processorOtherOrder[4], processorOtherOrder[5]);
  std::swap(processorOtherOrder[6], processorOtherOrder[7]);
  for (const std::string& cid : {nearlyProcessor, processorOtherOrder, std::string(16, '\0')}) {
    int sentinel = 0;
    void* obj = &sentinel;
    // Both classes accept FUnknown, so a refusal here can come only from the class ID.
    EXPECT_EQ(factory()->vtbl->createInstance(factory(), cid.data(), vst3::iidFUnknown.bytes, &obj),
              vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
}

TEST_F(Factory, EachCreationIsANewObject) {
  void* first = nullptr;
  void* second = nullptr;
  for (const std::string* cid : {&processorCid, &controllerCid}) {
    ASSERT_EQ(
        factory()->vtbl->createInstance(factory(), cid->data(), vst3::iidFUnknown.bytes, &first),
        vst3::kResultOk);
    ASSERT_EQ(
        factory()->vtbl->createInstance(factory(), cid->data(), vst3::iidFUnknown.bytes, &second),
        vst3::kResultOk);
    // The first object is still held at this point. Had it been released before the second was
    // created, the allocator could have given out the same address again.
    EXPECT_NE(first, second);
    EXPECT_EQ(unknown(first)->vtbl->release(unknown(first)), 0u);
    EXPECT_EQ(unknown(second)->vtbl->release(unknown(second)), 0u);
  }
}

TEST_F(Factory, ProcessorNamesTheCataloguesControllerClass) {
  void* obj = nullptr;
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), processorCid.data(),
                                            vst3::iidIComponent.bytes, &obj),
            vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  // Filled with 16 raw bytes and no terminator, hence bytesOf() in the comparisons.
  char cid[16];
  ASSERT_EQ(component->vtbl->getControllerClassId(component, cid), vst3::kResultOk);
  vst3::PClassInfo info{};
  // Index 1 is the controller's row. The ID is checked against what the factory reports and
  // against the constant, so the two cannot drift together unnoticed.
  ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), 1, &info), vst3::kResultOk);
  EXPECT_EQ(bytesOf(cid), bytesOf(info.cid));
  EXPECT_EQ(bytesOf(cid), controllerCid);
  EXPECT_EQ(component->vtbl->release(component), 0u);
}

}  // namespace
