#include "vst3/value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tests/vst3/controller_host.h"

namespace {

using controllertest::bits;
using controllertest::narrow;
using controllertest::widen;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr char16_t kSentinel = 0xBEEF;

// The text plainToText writes, after checking that it ends within 128 units and touches nothing
// after its terminator, and that the byte form other formats use holds the same text.
std::string format(double plain) {
  char16_t buffer[160];
  for (char16_t& u : buffer) u = kSentinel;
  ratebound::plainToText(plain, buffer);
  size_t length = 0;
  while (length < 128 && buffer[length] != 0) ++length;
  EXPECT_LT(length, 128u) << "no terminator within 128 units";
  for (size_t i = length + 1; i < 160; ++i) EXPECT_EQ(buffer[i], kSentinel) << "unit " << i;
  char bytes[160];
  std::memset(bytes, 0x5a, sizeof bytes);
  ratebound::plainToText(plain, bytes);
  EXPECT_EQ(std::string(bytes), narrow(buffer)) << "plain " << plain;
  for (size_t i = length + 1; i < 160; ++i) EXPECT_EQ(bytes[i], 0x5a) << "byte " << i;
  return narrow(buffer);
}

struct TextCase {
  double plain;
  const char* text;
};

TEST(PlainToText, TruncatesToTwoDecimals) {
  const TextCase cases[] = {
      {123.456, "123.45"},
      {99.99, "99.98"},
      {3.3, "3.29"},
      {4.999999999999999, "4.99"},
      {5, "5.00"},
      {0.5, "0.50"},
      {10000, "10000.00"},
      {1, "1.00"},
      {0, "0.00"},
      {-0.0, "0.00"},
      {0.99, "0.98"},
      // The second place value is 0.1 * 0.1, a hair above 0.01: 0.05 loses its last hundredth.
      {0.05, "0.04"},
      {15.848931924611136, "15.84"},
      {1000000.0000000013, "1000000.00"},
      {0.00009999999999999991, "0.00"},
      {std::nextafter(100.0, 0.0), "99.99"},
      {9007199254740993.0, "9007199254740992.00"},
  };
  for (const TextCase& k : cases) EXPECT_EQ(format(k.plain), k.text) << "plain " << k.plain;
}

TEST(PlainToText, IntegerPartNeverStartsWithZero) {
  for (double p = 1; p < 1e15; p *= 7.3) {
    const std::string text = format(p);
    EXPECT_NE(text[0], '0') << text;
  }
}

// The fixed text is kept up to just below 10^124, where its integer digits fill the 128 units.
TEST(PlainToText, FixedTextFillsAtMost128UnitsBelowTenToThe124) {
  const std::string text = format(std::nextafter(1e124, 0.0));
  EXPECT_EQ(text.size(), 127u);
  EXPECT_EQ(text[0], '9');
  EXPECT_EQ(text[124], '.');
  // The sign takes one unit of the room, so negative values switch to the short form earlier.
  EXPECT_LE(format(-std::nextafter(1e124, 0.0)).size(), 127u);
  EXPECT_EQ(format(-std::nextafter(1e123, 0.0)).size(), 127u);
}

TEST(PlainToText, UnformattableValuesGetShortTexts) {
  const TextCase cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {1e124, "1.00e124"},
      {2.5e200, "2.50e200"},
      {DBL_MAX, "1.79e308"},
      {-2.5, "-2.50"},
      {-1e300, "-1.00e300"},
  };
  for (const TextCase& k : cases) EXPECT_EQ(format(k.plain), k.text) << "plain " << k.plain;
}

// A copy in a heap block of exactly its own size, so the sanitizer sees any read past the end.
struct ExactText {
  char16_t* units;
  explicit ExactText(const std::u16string& s) {
    units = static_cast<char16_t*>(std::malloc((s.size() + 1) * sizeof(char16_t)));
    std::memcpy(units, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  }
  ~ExactText() { std::free(units); }
};

// TCharToD's reading; an ASCII text reads the same from bytes.
double parse(const std::u16string& s) {
  ExactText text(s);
  double v = 12345.0;
  TCharToD(text.units, &v);
  bool ascii = true;
  for (char16_t u : s) ascii = ascii && u < 0x80;
  if (ascii) {
    const std::string bytes = narrow(s.c_str());
    EXPECT_EQ(bits(ratebound::textToPlain(bytes.c_str())), bits(v)) << bytes;
  }
  return v;
}

struct ParseCase {
  std::string text;
  double value;
};

TEST(TCharToD, ReadsSignDigitsAndOneFraction) {
  const ParseCase cases[] = {
      {"1", 1},
      {"-2.5", -2.5},
      {"1.2.3", 1.2},
      {"..5", 0},
      {"007", 7},
      {"99.99", 99.99000000000001},
      {"15.85", 15.850000000000001},
      {"123.456", 123.456},
      {"10000.00", 10000},
      {"1e5", 1},
      {"12abc", 12},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"", 0},
      {"abc", 0},
      {" 5", 0},
      {"+5", 0},
      {"5,5", 5},
      {"--5", -0.0},
      {std::string(400, '9'), kInf},
      {"-" + std::string(400, '9'), -kInf},
  };
  for (const ParseCase& k : cases)
    EXPECT_EQ(bits(parse(widen(k.text))), bits(k.value)) << '"' << k.text << '"';
}

TEST(TCharToD, LongFractionEndsFinite) {
  EXPECT_NEAR(parse(widen("1." + std::string(400, '9'))), 2.0, 1e-12);
  EXPECT_EQ(parse(widen("3." + std::string(400, '0') + "7")), 3.0);
}

TEST(TCharToD, LoneMinusIsNegativeZero) { EXPECT_EQ(bits(parse(u"-")), bits(-0.0)); }

TEST(TCharToD, OnlyAsciiDigitsCount) {
  EXPECT_EQ(parse(u"\uFF15"), 0);    // fullwidth 5
  EXPECT_EQ(parse(u"4\u0665"), 4);   // Arabic-Indic 5
  EXPECT_EQ(parse(u"3\uFF0E5"), 3);  // fullwidth full stop
  // The same texts as UTF-8 bytes: no byte of a multi-byte character is a digit.
  EXPECT_EQ(ratebound::textToPlain("\xEF\xBC\x95"), 0);
  EXPECT_EQ(ratebound::textToPlain("4\xD9\xA5"), 4);
  EXPECT_EQ(ratebound::textToPlain("3\xEF\xBC\x8E"
                                   "5"),
            3);
}

}  // namespace
