// The CoreFoundation stand-ins on their own, called as a module calls its imports: the object
// model answers as Apple's does for the calls an Audio Unit makes, and the ledger sees every
// ownership mistake a module can make, naming who made the object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/loaders/macho/core_foundation.h"

namespace {

namespace cf = macho::cf;
namespace b = macho::cf::bound;

constexpr uint32_t utf8 = 0x08000100u;
constexpr uint32_t ascii = 0x0600u;

class CoreFoundationStandIns : public ::testing::Test {
 protected:
  void SetUp() override { cf::reset(); }
  void TearDown() override { cf::reset(); }
  static bool mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// The ClassInfo a unit builds and a host keeps: the dictionary retains keys and values, so the
// module releases what it made once it has set it, and the host's one release frees everything.
TEST_F(CoreFoundationStandIns, ADictionaryOwnsWhatItHoldsAndFreesItWithItself) {
  void* d = b::CFDictionaryCreateMutable(nullptr, 0, &b::kCFTypeDictionaryKeyCallBacks,
                                         &b::kCFTypeDictionaryValueCallBacks);
  ASSERT_NE(d, nullptr);
  const int32_t zero = 0;
  cf::Ref key = b::CFStringCreateWithCString(nullptr, "version", utf8);
  cf::Ref number = b::CFNumberCreate(nullptr, 3, &zero);
  b::CFDictionarySetValue(d, key, number);
  EXPECT_EQ(cf::retainCount(key), 2);
  b::CFRelease(key);
  b::CFRelease(number);
  const uint8_t four[] = {0, 0x40, 0x1c, 0x46};
  cf::Ref data = b::CFDataCreate(nullptr, four, 4);
  cf::Ref dataKey = b::CFStringCreateWithCString(nullptr, "data", utf8);
  b::CFDictionarySetValue(d, dataKey, data);
  b::CFRelease(dataKey);
  b::CFRelease(data);

  // Looked up with an equal key made elsewhere, as the host's and the unit's keys are.
  cf::Ref probe = cf::createString("version");
  EXPECT_EQ(b::CFDictionaryGetValue(d, probe), number);
  cf::release(probe);
  EXPECT_EQ(cf::keys(d), (std::vector<std::string>{"data", "version"}));
  EXPECT_EQ(cf::bytes(cf::value(d, "data")), (std::vector<uint8_t>{0, 0x40, 0x1c, 0x46}));
  EXPECT_EQ(b::CFGetTypeID(d), b::CFDictionaryGetTypeID());
  EXPECT_EQ(b::CFGetTypeID(number), b::CFNumberGetTypeID());
  EXPECT_NE(b::CFGetTypeID(data), b::CFStringGetTypeID());

  // Replacing a value releases the old one.
  cf::Ref seven = cf::createInteger(7);
  cf::setValue(d, "version", seven);
  cf::release(seven);
  EXPECT_EQ(cf::retainCount(number), 0);
  EXPECT_EQ(cf::retainCount(seven), 1);
  EXPECT_EQ(cf::liveObjects(cf::Side::module), 5u - 1u);
  cf::release(d);  // the host took it: its release frees what the module made
  EXPECT_EQ(cf::liveObjects(), 0u);
  for (const auto& line : cf::problems(true)) ADD_FAILURE() << line;
}

// Each mistake is reported once, in words, and none crashes or touches freed memory.
TEST_F(CoreFoundationStandIns, TheLedgerReportsEveryOwnershipMistakeWithWhoMadeTheObject) {
  cf::Ref kept = b::CFStringCreateWithCString(nullptr, "Max rate", utf8);
  cf::Ref twice = b::CFDataCreate(nullptr, nullptr, 0);
  b::CFRelease(twice);
  b::CFRelease(twice);
  EXPECT_EQ(b::CFDataGetLength(twice), 0);
  b::CFRelease(nullptr);
  int local = 0;
  EXPECT_EQ(b::CFGetTypeID(&local), 0u);
  cf::Ref host = cf::createDictionary();
  b::CFRelease(host);  // a borrowed dictionary released by the module ...
  cf::release(host);   // ... and so once too often by its owner
  const auto lines = cf::problems(true);
  EXPECT_TRUE(mentions(lines, "the module released a data made by the module"));
  EXPECT_TRUE(mentions(lines, "CFDataGetLength was given a data made by the module"));
  EXPECT_TRUE(mentions(lines, "CFRelease was given null"));
  EXPECT_TRUE(mentions(lines, "which is no CoreFoundation object"));
  EXPECT_TRUE(mentions(lines, "the host released a dictionary made by the host"));
  EXPECT_TRUE(mentions(lines, "a string made by the module (#1, \"Max rate\") is still alive"));
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_EQ(cf::problems(false).size(), 5u) << "only the end adds the objects alive";
  b::CFRelease(kept);
  EXPECT_EQ(cf::liveObjects(), 0u);
  cf::reset();
  EXPECT_TRUE(cf::problems(true).empty());
  EXPECT_EQ(cf::liveObjects(), 0u);
}

// A plist read back from a project holds 64-bit numbers; a unit reads them as SInt32 and must
// learn when that loses something.
TEST_F(CoreFoundationStandIns, NumbersConvertAsCoreFoundationsAndSayWhenTheyLoseSomething) {
  struct Case {
    int64_t type;
    double stored;  // as the type holds it
    int64_t asked;
    double expected;
    bool exact;
  };
  const Case cases[] = {
      {4, 0x61756678, 3, 0x61756678, true},  // 'aufx' from a 64-bit number
      {4, 0x1'0000'0000, 3, 0, false},       // out of SInt32's range
      {4, -1, 3, -1, true},
      {6, 2.5, 3, 2, false},  // a fraction cut off
      {6, 2.0, 3, 2, true},
      {5, 0.1f, 6, 0.1f, true},
      {6, 0.1, 5, 0.1f, false},
      {3, 17, 6, 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.stored));
    unsigned char in[8], out[8] = {};
    if (c.type == 4) {
      const auto v = static_cast<int64_t>(c.stored);
      memcpy(in, &v, 8);
    } else if (c.type == 3) {
      const auto v = static_cast<int32_t>(c.stored);
      memcpy(in, &v, 4);
    } else if (c.type == 5) {
      const auto v = static_cast<float>(c.stored);
      memcpy(in, &v, 4);
    } else {
      memcpy(in, &c.stored, 8);
    }
    cf::Ref n = b::CFNumberCreate(nullptr, c.type, in);
    EXPECT_EQ(b::CFNumberGetValue(n, c.asked, out), c.exact ? 1 : 0);
    double got;
    if (c.asked == 3) {
      int32_t v;
      memcpy(&v, out, 4);
      got = v;
    } else if (c.asked == 5) {
      float v;
      memcpy(&v, out, 4);
      got = v;
    } else {
      memcpy(&got, out, 8);
    }
    EXPECT_EQ(got, c.expected);
    b::CFRelease(n);
  }
  EXPECT_EQ(b::CFNumberCreate(nullptr, 17, cases), nullptr);
  EXPECT_EQ(cf::problems(true),
            std::vector<std::string>{"CFNumberCreate with the unknown CFNumberType 17"});
}

// Strings as an Audio Unit makes and reads them: UTF-8 checked, and a copy into a buffer only
// when it fits with its terminator.
TEST_F(CoreFoundationStandIns, StringsCheckTheirEncodingAndCopyOutOnlyWhatFits) {
  EXPECT_EQ(b::CFStringCreateWithCString(nullptr, "\xff", utf8), nullptr);
  EXPECT_EQ(b::CFStringCreateWithCString(nullptr, "\xed\xa0\x80", utf8), nullptr) << "surrogate";
  EXPECT_EQ(b::CFStringCreateWithCString(nullptr, "caf\xc3\xa9", ascii), nullptr);
  cf::Ref s = b::CFStringCreateWithCString(nullptr, "caf\xc3\xa9 \xf0\x9f\x8e\xb5", utf8);
  ASSERT_NE(s, nullptr);
  char buffer[16];
  EXPECT_EQ(b::CFStringGetCString(s, buffer, 10, utf8), 0) << "10 bytes and the terminator";
  EXPECT_EQ(b::CFStringGetCString(s, buffer, 11, utf8), 1);
  EXPECT_STREQ(buffer, "caf\xc3\xa9 \xf0\x9f\x8e\xb5");
  EXPECT_EQ(b::CFStringGetCString(s, buffer, 16, ascii), 0);
  EXPECT_EQ(cf::text(s), "caf\xc3\xa9 \xf0\x9f\x8e\xb5");
  cf::Ref empty = cf::createString("");
  EXPECT_EQ(cf::text(empty), "");
  cf::release(empty);
  b::CFRelease(s);
  const auto lines = cf::problems(true);
  for (const auto& line : lines) ADD_FAILURE() << line;
}

}  // namespace
