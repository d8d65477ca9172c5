// The texts that show the rate that runs (CLAP, AU), on fixed tables: rounding of the float's
// exact value, reading back, and how they differ from the VST3 texts.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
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
  const std::string nines(400, '9');
  const std::string tinyTimesHuge = "0." + std::string(500, '0') + "1e501";
  const std::string hugeTimesTiny = "1" + std::string(400, '0') + "e-400";
  const Case cases[] = {
      {"5", 5.0f, "5.00"},
      {"1000", 1000.0f, "1000.00"},
      {"4.99", 4.99f, "4.99"},
      {"1.20", 1.2f, "1.20"},
      {"1.125", 1.125f, "1.13"},  // names a float exactly: runs at it
      {"0005.50", 5.5f, "5.50"},
      {"5.", 5.0f, "5.00"},
      {"+5", 5.0f, "5.00"},
      {" \t5 \t", 5.0f, "5.00"},
      // The exponent, read exactly.
      {"1e3", 1000.0f, "1000.00"},
      {"1E3", 1000.0f, "1000.00"},
      {"1e+3", 1000.0f, "1000.00"},
      {"1e0003", 1000.0f, "1000.00"},
      {"12.5e-1", 1.25f, "1.25"},
      {"0.000015e6", 15.0f, "15.00"},
      {".5e1", 5.0f, "5.00"},
      {"5.e2", 500.0f, "500.00"},
      {tinyTimesHuge.c_str(), 1.0f, "1.00"},
      {hugeTimesTiny.c_str(), 1.0f, "1.00"},
      // Beyond an end: held there, zero and negative numbers included.
      {"0", 1.0f, "1.00"},
      {"0.00", 1.0f, "1.00"},
      {"-0", 1.0f, "1.00"},
      {"0e999999999999999999999", 1.0f, "1.00"},
      {".5", 1.0f, "1.00"},
      {"0.5", 1.0f, "1.00"},
      {"-5", 1.0f, "1.00"},
      {"-1e999", 1.0f, "1.00"},
      {"1e-999", 1.0f, "1.00"},
      {"1e-99999999999999999999", 1.0f, "1.00"},
      {"99999", 10000.0f, "10000.00"},
      {"10000.0001", 10000.0f, "10000.00"},
      {"1e999", 10000.0f, "10000.00"},
      {"1e99999999999999999999", 10000.0f, "10000.00"},
      {nines.c_str(), 10000.0f, "10000.00"},
      // Decided on every digit, past what a double holds: the midpoint between 1 and the next
      // float goes to the even one, anything above it to the next; the same with an exponent.
      {"1.000000059604644775390625", 1.0f, "1.00"},
      {"1.0000000596046447753906250000000000001", 1.00000011920928955078125f, "1.00"},
      {"1.0000000596046447753906249999999999999", 1.0f, "1.00"},
      {"1000000059604644775390625e-24", 1.0f, "1.00"},
      {"1000000059604644775390626e-24", 1.00000011920928955078125f, "1.00"},
      // Near the top end: the midpoint between the float below 10000 and 10000 goes to 10000
      // (the even one), anything below it to the float below.
      {"9999.99951171875", 10000.0f, "10000.00"},
      {"999999951171874999e-14", 9999.9990234375f, "10000.00"},
  };
  for (const Case& c : cases) {
    float rate = -1.0f;
    if (!textToRate(c.typed, &rate)) {
      ADD_FAILURE() << "refused: \"" << c.typed << '"';
      continue;
    }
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

// A text is a number as a whole or not at all.
TEST(RateText, TextsThatAreNoNumberAreRefusedAndLeaveTheOutputAlone) {
  for (const char* text :
       {"", " ", "abc", "-", "+", ".", "-.", "e5", ".e5", "5e", "5e+", "5e-", "5e 3", "1,000",
        "1,5", "100abc", "4.99 units", "5 5", "- 5", "--5", "+-5", "5..", "5.5.5", "0x10", "nan",
        "NaN", "inf", "-inf", "infinity", "5\n", "\n5", "\v5", "5\r",
        "\xc2\xa0"
        "5",
        "\xef\xbc\x95"}) {
    float rate = 42.0f;
    EXPECT_FALSE(textToRate(text, &rate)) << '"' << text << '"';
    EXPECT_EQ(rate, 42.0f) << text;
    double normalized = 0.25;
    EXPECT_FALSE(rateTextToNormalized(paramIndexMaxRate, text, &normalized)) << text;
    EXPECT_EQ(normalized, 0.25) << text;
  }
}

// The float any decimal text names, over the whole float range and with any exponent, is the C
// library's correctly rounded strtof, held at the largest finite float where strtof overflows.
TEST(RateText, ReadsEveryNumberAsTheCorrectlyRoundedFloat) {
  auto check = [](const std::string& text) {
    const float expected = std::strtof(text.c_str(), nullptr);
    float got = 0.0f;
    ASSERT_TRUE(textToFloatWithin(text.c_str(), -FLT_MAX, FLT_MAX, &got)) << text;
    if (std::isinf(expected))
      EXPECT_EQ(got, std::copysign(FLT_MAX, expected)) << text;
    else
      EXPECT_EQ(got, expected) << text;
  };
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 3000; ++i) {
    // Random digits with a random point and exponent, over and beyond the float range.
    std::string text = random() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 30);
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    check(text + "e" + std::to_string(static_cast<int>(random() % 110) - 60));
    // The exact midpoint between a random float and the next (glibc prints every digit), just
    // above it, and within 10^-59 of it on either side.
    const float f = std::bit_cast<float>(static_cast<uint32_t>(random() % 0x7F7FFFFFu));
    const double mid = (static_cast<double>(f) + std::nextafter(f, FLT_MAX)) / 2.0;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.200e", mid);
    const std::string tie = buffer;
    const size_t e = tie.find('e');
    check(tie);
    check(tie.substr(0, e) + "1" + tie.substr(e));
    std::snprintf(buffer, sizeof buffer, "%.59e", mid);
    check(buffer);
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
