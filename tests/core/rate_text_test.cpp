// The texts that show the rate that runs (CLAP, AU), on fixed tables: rounding of the float's
// exact value, reading back, and how they differ from the VST3 texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/limiter_control.h"
#include "core/parameter_text.h"
#include "core/parameters.h"
#include "core/value_text.h"

namespace {

using namespace ratebound;

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kGuard = 32;

// The text rateToText writes, after checking that it ends within valueTextCapacity bytes and
// leaves everything after its terminator untouched.
std::string shown(float rate) {
  char buffer[valueTextCapacity + kGuard];
  std::memset(buffer, 0x5a, sizeof buffer);
  rateToText(rate, buffer);
  const size_t length = strnlen(buffer, valueTextCapacity);
  EXPECT_LT(length, static_cast<size_t>(valueTextCapacity)) << rate;
  for (size_t i = length + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x5a) << rate;
  return std::string(buffer, length);
}

std::string shownForNormalized(double normalized) {
  char buffer[valueTextCapacity];
  normalizedToRateText(paramIndexMaxRate, normalized, buffer);
  return buffer;
}

TEST(RateText, ShowsTheFloatRoundedToTheHundredthWithHalvesAwayFromZero) {
  const std::pair<float, const char*> cases[] = {
      {5.0f, "5.00"},
      {1000.0f, "1000.00"},
      {10000.0f, "10000.00"},
      {1.0f, "1.00"},
      {4.99f, "4.99"},      // 4.98999977...: below the text, rounds up to it
      {1.2f, "1.20"},       // 1.20000004...
      {99.99f, "99.99"},
      {1.125f, "1.13"},     // exactly halfway
      {-1.125f, "-1.13"},
      {1.005f, "1.00"},     // 1.00499999...: just below halfway
      {2.675f, "2.67"},     // 2.67499995...: the exact value decides, not the typed one
      {9999.995f, "10000.00"},  // 9999.9951171875: the carry runs through every digit
      {0.995f, "1.00"},     // the carry reaches the leading zero
      {0.5f, "0.50"},
      {0.004f, "0.00"},
      {0.0f, "0.00"},
      {-0.0f, "0.00"},
      {-0.004f, "-0.00"},
      {16777216.0f, "16777216.00"},
      {FLT_MAX, "340282346638528859811704183484516925440.00"},
      {-FLT_MAX, "-340282346638528859811704183484516925440.00"},
      {FLT_TRUE_MIN, "0.00"},
      {kInfF, "inf"},
      {-kInfF, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (auto [rate, text] : cases) EXPECT_EQ(shown(rate), text) << rate;
}

TEST(RateText, TypedTextsRunAtTheRateTheyNameAndShowAsTyped) {
  struct Case {
    const char* typed;
    float rate;
    const char* shows;
  };
  const Case cases[] = {
      {"5", 5.0f, "5.00"},
      {"1000", 1000.0f, "1000.00"},
      {"4.99", 4.99f, "4.99"},
      {"1.20", 1.2f, "1.20"},
      {"1.125", 1.125f, "1.13"},  // names a float exactly: runs at it
      {"0005.50", 5.5f, "5.50"},
      {".5", 1.0f, "1.00"},       // below the range: held at its end
      {"5.", 5.0f, "5.00"},
      {"4.99 units", 4.99f, "4.99"},
      {"99999", 10000.0f, "10000.00"},
      {"10000.0001", 10000.0f, "10000.00"},
      // Decided on every digit, past what a double holds: the midpoint between 1 and the next
      // float goes to the even one, anything above it to the next.
      {"1.000000059604644775390625", 1.0f, "1.00"},
      {"1.0000000596046447753906250000000000001", 1.00000011920928955078125f, "1.00"},
      {"1.0000000596046447753906249999999999999", 1.0f, "1.00"},
  };
  for (const Case& c : cases) {
    float rate = -1.0f;
    ASSERT_TRUE(textToRate(c.typed, &rate)) << c.typed;
    EXPECT_EQ(rate, c.rate) << c.typed;
    EXPECT_EQ(shown(rate), c.shows) << c.typed;
    double normalized = -1.0;
    ASSERT_TRUE(rateTextToNormalized(paramIndexMaxRate, c.typed, &normalized)) << c.typed;
    EXPECT_GE(normalized, 0.0) << c.typed;
    EXPECT_LE(normalized, 1.0) << c.typed;
    float runs = -1.0f;
    ASSERT_TRUE(rateFromNormalized(normalized, &runs));
    EXPECT_EQ(runs, c.rate) << c.typed;
    EXPECT_EQ(shownForNormalized(normalized), c.shows) << c.typed;
  }
}

// The same refusals as the VST3 parser's: nothing that reads as 0 or below, no endless digits.
TEST(RateText, TextsWithoutARateAreRefusedAndLeaveTheOutputAlone) {
  const std::string endless(400, '9');
  for (const char* text : {"", "abc", "0", "0.00", "-5", "-0", " 5", "-", ".", endless.c_str()}) {
    float rate = 42.0f;
    EXPECT_FALSE(textToRate(text, &rate)) << text;
    EXPECT_EQ(rate, 42.0f) << text;
    double normalized = 0.25;
    EXPECT_FALSE(rateTextToNormalized(paramIndexMaxRate, text, &normalized)) << text;
    EXPECT_EQ(normalized, 0.25) << text;
    EXPECT_EQ(textToNormalized(paramIndexMaxRate, text, &normalized), false) << text;
  }
}

// The text of a normalized value is that of the rate rateFromNormalized stores for it.
TEST(RateText, NormalizedValuesShowTheRateTheyRunAt) {
  for (double normalized : {0.0, 0.25, 0.5, 0.123456789, 0.999, 1.0, 1.5, -1.0, 1e300}) {
    float rate = 0.0f;
    ASSERT_TRUE(rateFromNormalized(normalized, &rate));
    EXPECT_EQ(shownForNormalized(normalized), shown(rate)) << normalized;
  }
  EXPECT_EQ(shownForNormalized(0.5), "100.00");
  EXPECT_EQ(shownForNormalized(1.5), "10000.00");
  EXPECT_EQ(shownForNormalized(-1.0), "1.00");
  EXPECT_EQ(shownForNormalized(kNaN), "nan");
}

// Where the two families differ: the VST3 texts truncate the double image of the rate, which
// lies a little below the float that runs.
TEST(RateText, DiffersFromTheVst3TextsWhereTheyTruncate) {
  double normalized = 0.0;
  ASSERT_TRUE(textToNormalized(paramIndexMaxRate, "5", &normalized));
  char vst3Text[valueTextCapacity];
  normalizedToText(paramIndexMaxRate, normalized, vst3Text);
  EXPECT_STREQ(vst3Text, "4.99");
  ASSERT_TRUE(rateTextToNormalized(paramIndexMaxRate, "5", &normalized));
  EXPECT_EQ(shownForNormalized(normalized), "5.00");
}

}  // namespace
