// State and texts: ClassInfo as the standard dictionary with the same four bytes as the other
// formats, so a preset moves to CLAP and back; every hostile dictionary refused with the value
// kept; the value texts the core writes, each read back to itself.
#include <cmath>
#include <cstring>
#include <functional>

#include "core/value_text.h"
#include "tests/au/au_host.h"
#include "tests/clap/test_host.h"
#include "tests/support/typed_rate_texts.h"

namespace authost {
namespace {

namespace cf = macho::cf;

// Drives a unit through its property calls as a host does when it saves and restores a project: a
// dictionary, text or preset goes in, and the rate, the name and the notifications heard are
// compared with what was expected. Each test opens its own units, so no value carries over from
// one test to the next. References are counted by hand throughout: what a create call or a
// property get hands out is released here, and what is lent to a unit is released once the call is
// over. The small helpers build the dictionaries that the tests then alter one key at a time.
class AuState : public AuTest {};

// Copies the float's own bytes without going through text, so the comparison is exact. 55.0f is
// 0x425C0000 and gives 00 00 5C 42; 123.5f is 0x42F70000 and gives 00 00 F7 42.
std::vector<uint8_t> rateBytes(float rate) {
  std::vector<uint8_t> b(4);
  memcpy(b.data(), &rate, 4);  // both slices are little-endian
  return b;
}

// A value the host made goes into a dictionary, which retains it; the host then drops its own
// reference, as CoreFoundation's rule asks.
void setOwned(cf::Ref dictionary, const char* key, cf::Ref value) {
  cf::setValue(dictionary, key, value);
  cf::release(value);
}

// The caller owns the result and must release it. The rate inside is 55, unlike the value the
// refusal test sets beforehand, so a dictionary taken by mistake shows up in the rate. There is no
// name key, which a restore has to accept.
cf::Ref validDictionary() {
  cf::Ref d = cf::createDictionary();
  setOwned(d, "version", cf::createInteger(0));
  setOwned(d, "type", cf::createInteger(au::kTypeEffect));
  setOwned(d, "subtype", cf::createInteger(subtype));
  setOwned(d, "manufacturer", cf::createInteger(manufacturer));
  setOwned(d, "data", cf::createData(rateBytes(55.0f)));
  return d;
}

TEST_F(AuState, ClassInfoIsTheStandardDictionaryWithTheRatesFourBytes) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 123.5f), au::noErr);
  cf::Ref info = unit.classInfo();
  ASSERT_EQ(cf::typeId(info), cf::dictionaryTypeId);
  // A count of 1 means the unit keeps no reference to the dictionary it handed out, so the one
  // release at the end of the test frees it.
  EXPECT_EQ(cf::retainCount(info), 1) << "+1, the host's";
  EXPECT_EQ(cf::keys(info), (std::vector<std::string>{"data", "manufacturer", "name", "subtype",
                                                      "type", "version"}));
  EXPECT_EQ(cf::integer(cf::value(info, "version")), 0);
  EXPECT_EQ(cf::integer(cf::value(info, "type")), au::kTypeEffect);
  EXPECT_EQ(cf::integer(cf::value(info, "subtype")), subtype);
  EXPECT_EQ(cf::integer(cf::value(info, "manufacturer")), manufacturer);
  EXPECT_EQ(cf::text(cf::value(info, "name")), "Untitled");
  EXPECT_EQ(cf::bytes(cf::value(info, "data")), rateBytes(123.5f));
  cf::release(info);
}

// What one unit saves, another restores exactly, as a project reopened; and the state moves
// through the CLAP module of the same build (its four bytes) and back.
TEST_F(AuState, ClassInfoRoundTripsAndMovesThroughTheClapStateAndBack) {
  // The CLAP module is initialized once for the whole loop and outlives the plugin instances,
  // which are made afresh for each rate.
  claphost::InitializedModule clap;
  ASSERT_TRUE(clap.factory()) << clap.error;
  claphost::TestHost clapHost;
  // Both ends of the range, one value a float holds exactly and two it does not. 1234.567f would
  // come back as 1234.57 if the state went through the two-decimal text, so equality here needs
  // the raw bytes.
  for (float rate : {1.0f, 2.5f, 99.99f, 1234.567f, 10000.0f}) {
    SCOPED_TRACE(rate);
    Unit from(component());
    Unit to(component());
    ASSERT_TRUE(from.opened() && to.opened());
    ASSERT_EQ(from.setParameter(rateId, au::kScopeGlobal, 0, rate), au::noErr);
    cf::Ref info = from.classInfo();
    to.listenTo({au::kPropertyPresentPreset});
    ASSERT_EQ(to.setClassInfo(info), au::noErr);
    EXPECT_EQ(to.rate(), rate);
    EXPECT_EQ(to.heard, (std::vector<Heard>{{au::kPropertyPresentPreset, au::kScopeGlobal, 0}}))
        << "PresentPreset is told after a ClassInfo set";

    // Into CLAP: the dictionary's data is the CLAP state, byte for byte.
    claphost::Instance instance(clap.factory(), clapHost);
    // The bytes are copied out before the dictionary is released. If the data key were absent the
    // vector would be empty, and the round trip below would report it without a crash.
    const std::vector<uint8_t> bytes =
        cf::bytes(cf::value(info, "data")).value_or(std::vector<uint8_t>{});
    cf::release(info);
    claphost::InStream in(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(instance.state()->load(instance.plugin(), in.stream()));
    claphost::OutStream out;
    ASSERT_TRUE(instance.state()->save(instance.plugin(), out.stream()));
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.end()), bytes);

    // And back: a dictionary as a host writes it from a saved project, numbers 64-bit.
    cf::Ref project = cf::createDictionary();
    setOwned(project, "version", cf::createInteger(0));
    setOwned(project, "type", cf::createInteger(au::kTypeEffect));
    setOwned(project, "subtype", cf::createInteger(subtype));
    setOwned(project, "manufacturer", cf::createInteger(manufacturer));
    // The inner braces build a vector from the two iterators, so the data is what CLAP saved and
    // not the bytes read from the first unit.
    setOwned(project, "data", cf::createData({out.bytes.begin(), out.bytes.end()}));
    setOwned(project, "name", cf::createString("From CLAP"));
    Unit back(component());
    ASSERT_TRUE(back.opened());
    ASSERT_EQ(back.setClassInfo(project), au::noErr);
    // Released before the rate and the name are read, so both must come from what the unit itself
    // kept. A name that was borrowed and not retained would dangle here.
    cf::release(project);
    EXPECT_EQ(back.rate(), rate);
    au::AUPreset preset{};
    ASSERT_EQ(back.get(au::kPropertyPresentPreset, au::kScopeGlobal, 0, &preset), au::noErr);
    EXPECT_EQ(cf::text(preset.presetName), "From CLAP");
    cf::release(preset.presetName);
  }
}

TEST_F(AuState, HostileDictionariesAreRefusedWithTheValueKept) {
  const float nan = NAN;
  // Each case holds a function and not a ready dictionary, so it builds its own object with a
  // count of 1 and the loop can check and release it without touching the others.
  struct Case {
    const char* what;
    std::function<cf::Ref()> make;
  };
  const Case cases[] = {
      {"a string", [] { return cf::createString("version"); }},
      {"data", [] { return cf::createData(rateBytes(55.0f)); }},
      {"a part key",
       [] {
         cf::Ref d = validDictionary();
         // The rest of this dictionary is valid, so the presence of the part key alone must cause
         // the refusal.
         setOwned(d, "part", cf::createInteger(1));
         return d;
       }},
      {"version 1",
       [] {
         cf::Ref d = validDictionary();
         setOwned(d, "version", cf::createInteger(1));
         return d;
       }},
      {"version as a string",
       [] {
         cf::Ref d = validDictionary();
         // The text reads as the right number, so the unit has to check the value's type and not
         // convert it.
         setOwned(d, "version", cf::createString("0"));
         return d;
       }},
      {"no version",
       [] {
         // Built from nothing because a key is to be missing. The type key is missing too, but
         // that is not what gets it refused: the last dictionary of this test has no type either
         // and is accepted.
         cf::Ref d = cf::createDictionary();
         setOwned(d, "subtype", cf::createInteger(subtype));
         setOwned(d, "manufacturer", cf::createInteger(manufacturer));
         setOwned(d, "data", cf::createData(rateBytes(55.0f)));
         return d;
       }},
      {"another subtype",
       [] {
         cf::Ref d = validDictionary();
         setOwned(d, "subtype", cf::createInteger(au::fourCharCode("rtbe")));
         return d;
       }},
      {"the subtype beyond 32 bits",
       [] {
         cf::Ref d = validDictionary();
         // Adding 2^32 leaves the low 32 bits equal to the right subtype. A comparison made after
         // narrowing to 32 bits would take it, so the unit must compare the full number.
         setOwned(d, "subtype", cf::createInteger(int64_t{subtype} + (int64_t{1} << 32)));
         return d;
       }},
      {"another manufacturer",
       [] {
         cf::Ref d = validDictionary();
         // Differs from the manufacturer code in the plist, Klvr, by the case of one letter, so
         // the codes must be compared exactly.
         setOwned(d, "manufacturer", cf::createInteger(au::fourCharCode("klvr")));
         return d;
       }},
      {"no manufacturer",
       [] {
         cf::Ref d = cf::createDictionary();
         setOwned(d, "version", cf::createInteger(0));
         setOwned(d, "subtype", cf::createInteger(subtype));
         setOwned(d, "data", cf::createData(rateBytes(55.0f)));
         return d;
       }},
      {"data as a string",
       [] {
         cf::Ref d = validDictionary();
         setOwned(d, "data", cf::createString("55"));
         return d;
       }},
      {"three bytes of data",
       [] {
         cf::Ref d = validDictionary();
         // The first three of the four bytes of 55.0f. The length has to be checked before the
         // bytes are copied into a float, or the fourth would be read from beyond the data.
         setOwned(d, "data", cf::createData({0, 0, 0x5c}));
         return d;
       }},
      {"a NaN in the data",
       [nan] {
         cf::Ref d = validDictionary();
         // The length is right and the value is not, so the number must be checked after it is
         // decoded and before it replaces the stored rate.
         setOwned(d, "data", cf::createData(rateBytes(nan)));
         return d;
       }},
  };
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  // 321 is inside the range and differs from the 55 in the dictionaries, so a value applied before
  // a later check failed would be seen.
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 321.0f), au::noErr);
  unit.listenTo({au::kPropertyPresentPreset});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cf::Ref d = c.make();
    EXPECT_EQ(unit.setClassInfo(d), au::kErrInvalidPropertyValue);
    EXPECT_EQ(unit.rate(), 321.0f);
    EXPECT_EQ(cf::retainCount(d), 1) << "a borrowed dictionary is left as it came";
    cf::release(d);
  }
  EXPECT_TRUE(unit.heard.empty()) << "nothing was restored, nothing is told";
  EXPECT_EQ(unit.setClassInfo(nullptr), au::kErrInvalidPropertyValue);
  cf::Ref d = validDictionary();
  // The dictionary itself is valid. The size of 4 is half of the 8-byte reference, so the unit
  // must refuse before it reads the pointer.
  EXPECT_EQ(unit.setProperty(au::kPropertyClassInfo, au::kScopeGlobal, 0, &d, 4),
            au::kErrInvalidPropertyValue);
  EXPECT_EQ(unit.rate(), 321.0f);
  cf::release(d);

  // Accepted: another type (effects and their variants share state), and no data at all, which
  // keeps the value.
  d = validDictionary();
  setOwned(d, "type", cf::createInteger(au::fourCharCode("aumf")));
  EXPECT_EQ(unit.setClassInfo(d), au::noErr);
  EXPECT_EQ(unit.rate(), 55.0f);
  cf::release(d);
  d = cf::createDictionary();
  setOwned(d, "version", cf::createInteger(0));
  setOwned(d, "subtype", cf::createInteger(subtype));
  setOwned(d, "manufacturer", cf::createInteger(manufacturer));
  EXPECT_EQ(unit.setClassInfo(d), au::noErr);
  // The 55 was left by the dictionary accepted just before. With no data the restore succeeds and
  // changes no value.
  EXPECT_EQ(unit.rate(), 55.0f);
  cf::release(d);
}

// ParameterValueFromString's outValue for a text (-1 where the unit leaves it), and its status.
float valueFromText(Unit& unit, const std::string& text, OSStatus* status) {
  cf::Ref s = cf::createString(text);
  au::AudioUnitParameterValueFromString record{rateId, asString(s), -1.0f};
  uint32_t size = sizeof record;
  *status =
      unit.getProperty(au::kPropertyParameterValueFromString, au::kScopeGlobal, 0, &record, &size);
  cf::release(s);
  return record.outValue;
}

// ParameterStringFromValue shows the rate that runs (the stored, limited value) rounded to the
// hundredth, from the core's one implementation; ParameterValueFromString reads every such text
// back to the value it shows.
TEST_F(AuState, ValueTextsAreTheCoresAndReadBackToThemselves) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  auto textOf = [&](const float* value) {
    au::AudioUnitParameterStringFromValue record{rateId, value, nullptr};
    uint32_t size = sizeof record;
    EXPECT_EQ(unit.getProperty(au::kPropertyParameterStringFromValue, au::kScopeGlobal, 0, &record,
                               &size),
              au::noErr);
    std::string text = cf::text(record.outString).value_or("?");
    EXPECT_EQ(cf::retainCount(record.outString), 1) << "+1, the host's";
    cf::release(record.outString);
    return text;
  };
  auto valueOf = [&](const std::string& text, OSStatus* status) {
    return valueFromText(unit, text, status);
  };
  for (float v : {1.0f, 1.005f, 1.125f, 2.345f, 15.849f, 99.995f, 100.0f, 4999.994f, 10000.0f, 0.2f,
                  20000.0f}) {
    SCOPED_TRACE(v);
    const float runs = std::min(std::max(v, 1.0f), 10000.0f);
    char expected[ratebound::valueTextCapacity];
    ratebound::floatToText(runs, expected);
    const std::string text = textOf(&v);
    EXPECT_EQ(text, expected);
    OSStatus status;
    const float back = valueOf(text, &status);
    EXPECT_EQ(status, au::noErr);
    float named = 0.0f;
    ASSERT_TRUE(ratebound::textToFloatWithin(expected, 1.0f, 10000.0f, &named));
    EXPECT_EQ(back, named);
    EXPECT_EQ(textOf(&back), text) << "the text read back shows itself";
  }
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 42.0f), au::noErr);
  EXPECT_EQ(textOf(nullptr), "42.00") << "no value: the current one";
  for (uint32_t scope : {au::kScopeInput, au::kScopeOutput}) {
    au::AudioUnitParameterStringFromValue record{rateId, nullptr, nullptr};
    uint32_t size = sizeof record;
    EXPECT_EQ(unit.getProperty(au::kPropertyParameterStringFromValue, scope, 0, &record, &size),
              au::noErr)
        << "every scope answers";
    cf::release(record.outString);
  }
  au::AudioUnitParameterStringFromValue unknown{rateId + 1, nullptr, nullptr};
  uint32_t size = sizeof unknown;
  EXPECT_EQ(
      unit.getProperty(au::kPropertyParameterStringFromValue, au::kScopeGlobal, 0, &unknown, &size),
      au::kErrInvalidParameter);
  EXPECT_EQ(unknown.outString, nullptr);
  OSStatus status;
  for (const char* foreign : {"", "abc", "-", "nan", "1e400"}) valueOf(foreign, &status);
  EXPECT_EQ(unit.rate(), 42.0f) << "reading a text sets nothing";
}

// A typed text is read whole: a number gives the rate it runs at, held at the nearest end of the
// range; anything else is refused with InvalidPropertyValue and outValue left alone.
TEST_F(AuState, ValueFromStringReadsTheWholeTextOrRefusesIt) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  for (const auto& [text, taken, rate] : testsupport::typedRateTexts()) {
    OSStatus status = 0;
    const float value = valueFromText(unit, text, &status);
    EXPECT_EQ(status, taken ? au::noErr : au::kErrInvalidPropertyValue) << '"' << text << '"';
    EXPECT_EQ(value, taken ? rate : -1.0f) << '"' << text << '"';
  }
}

// A user preset's name is retained, a factory preset refused (there are none), and each set told.
TEST_F(AuState, PresentPresetKeepsTheUsersNameAndRefusesFactoryNumbers) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  unit.listenTo({au::kPropertyPresentPreset});
  cf::Ref name = cf::createString("Gentle");
  ASSERT_EQ(
      unit.set(au::kPropertyPresentPreset, au::kScopeGlobal, 0, au::AUPreset{-1, asString(name)}),
      au::noErr);
  // One reference is the test's and one the unit's. Once the test drops its own, the name read at
  // the end lives on the unit's reference.
  EXPECT_EQ(cf::retainCount(name), 2) << "retained by the unit";
  cf::release(name);
  // The two refusals have different errors: a number of 0 or more asks for a factory preset, while
  // -1 marks a user preset whose missing name makes the value itself wrong.
  EXPECT_EQ(unit.set(au::kPropertyPresentPreset, au::kScopeGlobal, 0, au::AUPreset{0, nullptr}),
            au::kErrInvalidProperty);
  EXPECT_EQ(unit.set(au::kPropertyPresentPreset, au::kScopeGlobal, 0, au::AUPreset{-1, nullptr}),
            au::kErrInvalidPropertyValue);
  // One notification for three sets, since the two refused ones are not told.
  EXPECT_EQ(unit.heard.size(), 1u);
  au::AUPreset preset{};
  ASSERT_EQ(unit.get(au::kPropertyPresentPreset, au::kScopeGlobal, 0, &preset), au::noErr);
  EXPECT_EQ(cf::text(preset.presetName), "Gentle");
  cf::release(preset.presetName);
}

}  // namespace
}  // namespace authost
