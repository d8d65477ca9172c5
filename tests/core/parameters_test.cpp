/*
 * Pins the parameter table and its conversions for the single row, index 0: id lookup, normalized
 * to plain and back, clamping, and the info given to a host. Normalized n stands for the plain
 * rate 10^(4n), so 0..1 covers 1..10000. Doubles are compared exactly, so a change in the last bit
 * of the arithmetic fails here.
 */
#include "vst3/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>

namespace {

using namespace ratebound;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Parameters, OnlyTheMaxRateIdHasARow) {
  EXPECT_EQ(paramIndexById(0x409f3d73), 0);
  // The id one above the real one shows that the lookup wants an exact match.
  for (vst3::ParamID id : {0u, 1u, 0x409f3d74u, 0xFFFFFFFFu})
    EXPECT_EQ(paramIndexById(id), paramIndexNone);
}

struct MappingCase {
  double normalized, plain, limited;
};

// Conversion itself does not clamp: 1.5 gives about 10^6, and only paramLimit brings it down to
// 10000. The same step trims the rounding excess at 1.
TEST(Parameters, NormalizedToPlainFollowsTheLogarithmicTable) {
  const MappingCase cases[] = {
      {0, 1, 1},
      {0.25, 10.000000000000002, 10.000000000000002},
      {0.5, 100.00000000000004, 100.00000000000004},
      {0.75, 1000.0000000000007, 1000.0000000000007},
      {1, 10000.00000000001, 10000},
      {1.5, 1000000.0000000013, 10000},
      {-1, 0.00009999999999999991, 1},
  };
  for (const MappingCase& k : cases) {
    const double plain = paramToPlain(0, k.normalized);
    EXPECT_EQ(plain, k.plain) << "normalized " << k.normalized;
    EXPECT_EQ(paramLimit(0, plain), k.limited) << "normalized " << k.normalized;
    // The processor stores the limited value as a float.
    if (k.normalized >= 0 && k.normalized <= 1) {
      // Narrowing to float drops the tiny excess, so 1000.0000000000007 is stored as exactly 1000.
      EXPECT_EQ(static_cast<float>(paramLimit(0, plain)),
                static_cast<float>(std::round(k.limited)));
    }
  }
}

// The inverse is log10(plain) / 4, also unclamped: 20000 gives about 1.075 and 0.5 a negative
// value.
TEST(Parameters, PlainToNormalizedFollowsTheLogarithmicTable) {
  const std::pair<double, double> cases[] = {
      {1, 0},
      {10, 0.25},
      {100, 0.5},
      {1000, 0.7499999999999999},
      {10000, 1},
      {5, 0.1747425010840047},
      {20000, 1.075257498915995},
      {0.5, -0.07525749891599529},
  };
  for (auto [plain, normalized] : cases)
    EXPECT_EQ(paramToNormalized(0, plain), normalized) << plain;
  // Outside the logarithm's domain the result is -infinity for zero and NaN for negatives, with no
  // error reported.
  EXPECT_EQ(paramToNormalized(0, 0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(paramToNormalized(0, -1)));
  EXPECT_TRUE(std::isnan(paramToPlain(0, kNaN)));
}

TEST(Parameters, LimitClampsToTheRangeAndLetsNaNThrough) {
  EXPECT_EQ(paramLimit(0, 0.5), 1);
  EXPECT_EQ(paramLimit(0, 20000), 10000);
  EXPECT_EQ(paramLimit(0, 250), 250);
  EXPECT_EQ(paramLimit(0, -std::numeric_limits<double>::infinity()), 1);
  // NaN is not turned into a bound, so a caller that must not store it has to test for it.
  EXPECT_TRUE(std::isnan(paramLimit(0, kNaN)));
}

TEST(Parameters, InfoRowDescribesTheMaxRate) {
  const vst3::ParameterInfo& info = parameterInfo[0];
  EXPECT_EQ(info.id, 0x409f3d73u);
  EXPECT_EQ(std::u16string(info.title, 13), u"Maximumm rate");
  EXPECT_EQ(std::u16string(info.shortTitle, 8), u"Max rate");
  // The comparisons above take a fixed length, so the zeros after the text are checked apart.
  for (int i = 13; i < 128; ++i) EXPECT_EQ(info.title[i], 0) << i;
  for (int i = 8; i < 128; ++i) EXPECT_EQ(info.shortTitle[i], 0) << i;
  for (char16_t unit : info.units) EXPECT_EQ(unit, 0);
  EXPECT_EQ(info.stepCount, 0);
  // The default is held in both tables; this ties the normalized one to the plain 10000.
  EXPECT_EQ(info.defaultNormalizedValue, paramToNormalized(0, parameterData[0].def));
  EXPECT_EQ(info.defaultNormalizedValue, 1.0);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.flags, vst3::kParamCanAutomate);
  EXPECT_EQ(parameterData[0].min, 1.0);
  EXPECT_EQ(parameterData[0].max, 10000.0);
  EXPECT_EQ(parameterData[0].def, 10000.0);
}

}  // namespace
