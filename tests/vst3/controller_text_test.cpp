/*
 * Checks the controller's conversions between normalized values and UTF-16 text in both
 * directions, with exact expected results. The fixture's two helpers fill their out arguments with
 * sentinels before the call, so a test sees the result and also what was left untouched. Going to
 * text, the plain value is 10^(4 * normalized) cut to two decimals; coming back, the leading
 * number of the text is turned into log10(number) / 4 without limiting it to 0..1. The two
 * directions are therefore not exact inverses.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/vst3/controller_host.h"

namespace {

using controllertest::bits;
using controllertest::ControllerHost;
using controllertest::kMaxRate;
using controllertest::narrow;
using controllertest::widen;

constexpr char16_t kSentinel = 0xBEEF;

struct Texts : ::testing::Test {
  ControllerHost c;

  std::string text(double normalized, vst3::ParamID id = kMaxRate) {
    vst3::String128 s;
    for (char16_t& u : s) u = kSentinel;
    EXPECT_EQ(c.t->getParamStringByValue(c.ec, id, normalized, s), vst3::kResultOk);
    // The search stops at 127, the last unit, so a text without a terminator fails the next check
    // instead of running off the array.
    size_t length = 0;
    while (length < 127 && s[length]) ++length;
    EXPECT_EQ(s[length], 0);
    for (size_t i = length + 1; i < 128; ++i) EXPECT_EQ(s[i], kSentinel) << "unit " << i;
    return narrow(s);
  }

  // The normalized value of a typed text, or the sentinel when the text is refused.
  double value(const std::string& typed, vst3::tresult expected = vst3::kResultOk) {
    std::u16string units = widen(typed);
    // A refused text must leave this value in place, which the refusal tests compare against.
    double v = -12345.0;
    EXPECT_EQ(c.t->getParamValueByString(c.ec, kMaxRate, units.data(), &v), expected)
        << '"' << typed << '"';
    return v;
  }
};

// Truncation shows at 0.3: 10^1.2 is 15.848..., which rounding would turn into 15.85.
TEST_F(Texts, NormalizedValuesShowTheirPlainValueTruncated) {
  const std::pair<double, const char*> cases[] = {
      {0, "1.00"},
      {0.1, "2.51"},
      {0.25, "10.00"},
      {0.3, "15.84"},
      {0.5, "100.00"},
      {0.75, "1000.00"},
      {1, "10000.00"},
      {-0.1, "0.39"},
      {-1, "0.00"},
      {1.5, "1000000.00"},
      {0.1747425010840047, "4.99"},
  };
  for (auto [normalized, expected] : cases) EXPECT_EQ(text(normalized), expected) << normalized;
}

// Parsing stops at the first unit that does not belong to the number, so "1e5" counts as 1 and
// gives 0, and "12abc" counts as 12.
TEST_F(Texts, TypedTextsGiveUnlimitedNormalizedValues) {
  const std::pair<const char*, double> cases[] = {
      {"1", 0},
      {"100", 0.5},
      {"10000", 1},
      {"10000.00", 1},
      {"5", 0.1747425010840047},
      {"123.456", 0.5228780504069429},
      {"1e5", 0},
      {"12abc", 0.26979531151190617},
      {".5", -0.07525749891599529},
      {"5.", 0.1747425010840047},
      {"20000", 1.075257498915995},
      {"0.5", -0.07525749891599529},
  };
  for (auto [typed, normalized] : cases) EXPECT_EQ(bits(value(typed)), bits(normalized)) << typed;
}

TEST_F(Texts, TypedFiveComesBackAsFourNinetyNine) {
  const double normalized = value("5");
  EXPECT_EQ(normalized, 0.1747425010840047);
  EXPECT_EQ(c.t->normalizedParamToPlain(c.ec, kMaxRate, normalized), 4.999999999999999);
  EXPECT_EQ(text(normalized), "4.99");
}

// Zero and negative texts map to -inf and NaN, endless digits to +inf: none is handed to the host.
TEST_F(Texts, TextsWithoutANormalizedValueAreRefused) {
  for (const std::string& typed :
       {std::string(""), std::string("abc"), std::string(" 5"), std::string("0"), std::string("-"),
        std::string("-5"), std::string("-0"), std::string("-0.5"), std::string(".0"),
        std::string(400, '9')})
    EXPECT_EQ(value(typed, vst3::kResultFalse), -12345.0) << '"' << typed << '"';
}

TEST_F(Texts, UnknownIdTouchesNeitherOutArgument) {
  vst3::String128 s;
  for (char16_t& u : s) u = kSentinel;
  EXPECT_EQ(c.t->getParamStringByValue(c.ec, 0, 0.5, s), vst3::kResultFalse);
  for (char16_t u : s) EXPECT_EQ(u, kSentinel);

  std::u16string typed = u"100";
  double v = -12345.0;
  EXPECT_EQ(c.t->getParamValueByString(c.ec, 0, typed.data(), &v), vst3::kResultFalse);
  EXPECT_EQ(v, -12345.0);
}

TEST_F(Texts, TextsDoNotTouchTheStoredValue) {
  ASSERT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.5), vst3::kResultOk);
  text(0.9);
  value("7");
  // This is the plain value of the stored 0.5, with the rounding error of the power; 0.9 or "7"
  // would have given another.
  EXPECT_EQ(c.plain(), 100.00000000000004);
}

// Normalized 31 and more give plain values of 10^124 and more, whose integer digits would not fit.
TEST_F(Texts, ValuesBeyondTheFixedTextStayShort) {
  // 4 * 30.99 = 123.96, so 124 digits, the point and two decimals make 127 units and the
  // terminator fills the 128th. At 31.0 one more digit would leave no room for the terminator.
  EXPECT_EQ(text(30.99).size(), 127u);  // 124 integer digits: the longest fixed text
  EXPECT_EQ(text(31.0), "1.00e124");
  EXPECT_EQ(text(77.06), "1.73e308");
  EXPECT_EQ(text(77.1), "inf");  // the plain value is infinite
  EXPECT_EQ(text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(text(-std::numeric_limits<double>::infinity()), "0.00");
  EXPECT_EQ(text(std::numeric_limits<double>::quiet_NaN()), "nan");
}

}  // namespace
