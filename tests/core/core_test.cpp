// The rules every format's adapter shares: host values to the stored rate, and the state bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/limiter_control.h"
#include "core/rate_state.h"

namespace {

using namespace ratebound;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A plain value from a host (an LV2 control port, a CLAP value) is held within the range; NaN
// leaves the rate as it was.
TEST(CoreRate, PlainValuesAreHeldWithinTheRangeAndNaNIsRefused) {
  const std::pair<double, float> cases[] = {
      {250, 250.0f}, {1, 1.0f},         {10000, 10000.0f}, {0.5, 1.0f},   {0, 1.0f},
      {-7, 1.0f},    {1e300, 10000.0f}, {kInf, 10000.0f},  {-kInf, 1.0f}, {123.456, 123.456f},
  };
  for (auto [plain, stored] : cases) {
    float rate = -1.0f;
    EXPECT_TRUE(rateFromPlain(plain, &rate)) << plain;
    EXPECT_EQ(rate, stored) << plain;
  }
  float rate = 42.0f;
  EXPECT_FALSE(rateFromPlain(kNaN, &rate));
  EXPECT_FALSE(rateFromNormalized(kNaN, &rate));
  EXPECT_EQ(rate, 42.0f);
  EXPECT_TRUE(rateFromNormalized(0.5, &rate));
  EXPECT_EQ(rate, 100.0f);
  EXPECT_TRUE(rateFromNormalized(-kInf, &rate));
  EXPECT_EQ(rate, 1.0f);
}

TEST(CoreRate, SampleRatesAreRefusedWhereTheLimiterCannotRun) {
  for (double hz : {0.0, -48000.0, kNaN, kInf, 1e39, 1e-46, 1e-40}) {
    float narrowed = 7.0f;
    EXPECT_FALSE(sampleRateFor(hz, &narrowed)) << hz;
    EXPECT_EQ(narrowed, 7.0f) << hz;
  }
  float narrowed = 0.0f;
  EXPECT_TRUE(sampleRateFor(44100.3, &narrowed));
  EXPECT_EQ(narrowed, 44100.30078125f);
}

// The bytes every format stores: the float's bits, little-endian, no header.
TEST(CoreState, RateIsFourLittleEndianBytesAndNaNIsRefused) {
  unsigned char bytes[rateStateSize];
  rateStateEncode(250.0f, bytes);
  const unsigned char expected[] = {0x00, 0x00, 0x7a, 0x43};
  EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
  float rate = 0.0f;
  EXPECT_TRUE(rateStateDecode(bytes, &rate));
  EXPECT_EQ(rate, 250.0f);

  const unsigned char outside[] = {0x00, 0x00, 0x80, 0x7f};  // +infinity
  EXPECT_TRUE(rateStateDecode(outside, &rate));
  EXPECT_EQ(rate, 10000.0f);
  const unsigned char nan[] = {0x01, 0x00, 0xc0, 0x7f};
  EXPECT_FALSE(rateStateDecode(nan, &rate));
  EXPECT_EQ(rate, 10000.0f);
}

}  // namespace
