/*
 * Feeds short signals to the limiter and checks its outputs, its stored last output and its
 * per-sample steps. Each test builds a Limiter, whose coefficients and state persist between
 * blocks, so a first run can place the last output where the next one needs it. Expected values
 * are either literal floats or sums of the last output and the current steps. Two closing tests
 * set the floating-point flush mode for a scope and show how it changes results near zero.
 */
#include "dsp/slew_limiter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/fp_control_scope.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bits tells +0 from -0 and shows a difference in the last digit, which == or a
// tolerance would hide.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// One channel of limiting. The state starts from reset and carries over between run calls, so a
// second run ramps on from the last output of the first.
struct Limiter {
  slewLimCoeffs c{};
  slewLimState s{};
  Limiter(float rateUp, float rateDown, float sampleRate) {
    slewLimSetSampleRate(&c, sampleRate);
    // The two rates are written straight to the fields because slewLimSetMaxRate gives both
    // directions the same one.
    c.maxRateUp = rateUp;
    c.maxRateDown = rateDown;
    // Lets tests read maxInc and maxDec before any block has run; processing recomputes them
    // anyway.
    slewLimUpdateCoeffs(&c);
    slewLimResetState(&s);
  }
  std::vector<float> run(const std::vector<float>& x) {
    std::vector<float> out(x.size());
    slewLimProcess(&c, &s, x.data(), out.data(), static_cast<int32_t>(x.size()));
    return out;
  }
};

TEST(SlewLimiter, StepResponseMatchesTheWorkedExampleBitForBit) {
  Limiter lim(10000.0f, 10000.0f, 48000.0f);
  EXPECT_EQ(bits(lim.c.samplePeriod), bits(2.0833333e-05f));
  EXPECT_EQ(bits(lim.c.maxInc), bits(0.20833333f));
  EXPECT_EQ(bits(lim.c.maxDec), bits(0.20833333f));

  // Each step is 10000 / 48000 = 0.20833333. Four steps reach 0.8333333; a fifth would pass 1, so
  // the output stops at the input.
  std::vector<float> up = lim.run(std::vector<float>(6, 1.0f));
  const float expectUp[] = {0.20833333f, 0.41666666f, 0.625f, 0.8333333f, 1.0f, 1.0f};
  for (size_t i = 0; i < up.size(); ++i)
    EXPECT_EQ(bits(up[i]), bits(expectUp[i])) << "sample " << i;

  std::vector<float> down = lim.run(std::vector<float>(10, -1.0f));
  const float expectDown[] = {0.7916667f, 0.5833334f, 0.37500006f, 0.16666673f, -0.041666597f};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(bits(down[i]), bits(expectDown[i])) << "sample " << i;
  // The fall from 1 to -1 takes 2 / 0.20833333 = 9.6 steps: the ninth sample is still near -0.875,
  // and the tenth lands exactly on the input.
  EXPECT_GT(down[8], -1.0f);
  EXPECT_EQ(down[9], -1.0f);
}

// The same ramp computed in double precision drifts from the single-precision running sums.
TEST(SlewLimiter, RunningSumsAreRoundedToSinglePrecisionEachStep) {
  Limiter lim(10000.0f, 10000.0f, 48000.0f);
  lim.run(std::vector<float>(5, 1.0f));
  std::vector<float> down = lim.run(std::vector<float>(3, -1.0f));
  // Five samples at 1 have brought the limiter to exactly 1, so both ramps start level. Three
  // double steps end at about 0.375, while the running float sum ends at 0.37500006.
  double y = 1.0;
  const double step = 10000.0 / 48000.0;
  for (int i = 0; i < 3; ++i) y -= step;
  EXPECT_NE(bits(down[2]), bits(static_cast<float>(y)));
}

struct SpecialInputCase {
  const char* name;
  float rateUp, rateDown, input;
  // Expected output in terms of the previous output y and the steps: 0 = y - maxDec, 1 = y +
  // maxInc, 2 = the input itself (NaN compared as NaN).
  int expected;
};

void PrintTo(const SpecialInputCase& k, std::ostream* os) { *os << k.name; }

class SpecialInputs : public ::testing::TestWithParam<SpecialInputCase> {};

TEST_P(SpecialInputs, FollowTheBoundOrThePassThroughOfTheirCase) {
  const SpecialInputCase& k = GetParam();
  Limiter lim(k.rateUp, k.rateDown, 48000.0f);
  // With a rise of 100 per second y only gets to about 0.00208; with an unlimited rise it gets to
  // 0.5.
  lim.run({0.5f});  // move y away from zero first
  const float y = lim.s.y;
  const float out = lim.run({k.input})[0];
  switch (k.expected) {
    case 0:
      EXPECT_EQ(bits(out), bits(y - lim.c.maxDec));
      break;
    case 1:
      EXPECT_EQ(bits(out), bits(y + lim.c.maxInc));
      break;
    default:
      if (std::isnan(k.input)) {
        // Only NaN-ness is checked, not the payload, and the state must take the NaN as well.
        EXPECT_TRUE(std::isnan(out) && std::isnan(lim.s.y));
      } else {
        EXPECT_EQ(bits(out), bits(k.input));
      }
  }
  // The state has to equal the output, since the next block continues from it.
  if (!std::isnan(out)) {
    EXPECT_EQ(bits(lim.s.y), bits(out));
  }
}

// A NaN moves by the fall step wherever falls are limited, by the rise step if only rises are, and
// passes through if neither is. An infinity passes only when its own direction is unlimited.
// FLT_MAX still counts as a limit: its step at 48 kHz is finite.
INSTANTIATE_TEST_SUITE_P(RateCases, SpecialInputs,
                         ::testing::Values(SpecialInputCase{"bothNaN", 100, 100, kNaN, 0},
                                           SpecialInputCase{"bothPosInf", 100, 100, kInf, 1},
                                           SpecialInputCase{"bothNegInf", 100, 100, -kInf, 0},
                                           SpecialInputCase{"fallOnlyNaN", kInf, 100, kNaN, 0},
                                           SpecialInputCase{"fallOnlyPosInf", kInf, 100, kInf, 2},
                                           SpecialInputCase{"fallOnlyNegInf", kInf, 100, -kInf, 0},
                                           SpecialInputCase{"riseOnlyNaN", 100, kInf, kNaN, 1},
                                           SpecialInputCase{"riseOnlyPosInf", 100, kInf, kInf, 1},
                                           SpecialInputCase{"riseOnlyNegInf", 100, kInf, -kInf, 2},
                                           SpecialInputCase{"noneNaN", kInf, kInf, kNaN, 2},
                                           SpecialInputCase{"nonePosInf", kInf, kInf, kInf, 2},
                                           SpecialInputCase{"largestFiniteIsLimited", FLT_MAX,
                                                            FLT_MAX, kInf, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SlewLimiter, UnlimitedDirectionsFollowAtOnceAndLimitedOnesRamp) {
  Limiter riseFree(kInf, 4800.0f, 48000.0f);  // falls by 0.1 per sample
  std::vector<float> out = riseFree.run({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(bits(out[1]), bits(1.0f - riseFree.c.maxDec));

  Limiter fallFree(4800.0f, kInf, 48000.0f);
  out = fallFree.run({1.0f, -3.0f});
  EXPECT_EQ(bits(out[0]), bits(fallFree.c.maxInc));
  EXPECT_EQ(out[1], -3.0f);

  Limiter free(kInf, kInf, 48000.0f);
  const std::vector<float> x = {3.0f, -7.0f, 0.25f};
  EXPECT_EQ(free.run(x), x);
  EXPECT_EQ(free.s.y, 0.25f);
}

TEST(SlewLimiter, EmptyBlockRefreshesStepsButTouchesNoSample) {
  // Starting from a finite and an infinite rate covers both a plain change of rate and a switch
  // from unlimited to limited, where the steps must become finite.
  for (float rate : {100.0f, kInf}) {
    Limiter lim(rate, rate, 48000.0f);
    lim.s.y = 0.75f;
    slewLimSetMaxRate(&lim.c, 2400.0f);
    float guard = 42.0f;
    slewLimProcess(&lim.c, &lim.s, &guard, &guard, 0);
    EXPECT_EQ(guard, 42.0f);
    EXPECT_EQ(lim.s.y, 0.75f);
    EXPECT_EQ(bits(lim.c.maxInc), bits(2400.0f * lim.c.samplePeriod));
    EXPECT_EQ(bits(lim.c.maxDec), bits(2400.0f * lim.c.samplePeriod));
  }
}

TEST(SlewLimiter, NullOutputAdvancesTheStateExactlyAsAnArrayWould) {
  // The NaN is limited here, so the final states stay comparable: with steps of about 0.227, y
  // goes from 0.3 down to 0.073 and back up to about 0.3.
  const std::vector<float> x = {1.0f, 1.0f, -0.5f, 0.3f, kNaN, 2.0f};
  Limiter withArray(10000.0f, 10000.0f, 44100.0f);
  Limiter withNull(10000.0f, 10000.0f, 44100.0f);
  withArray.run(x);
  slewLimProcess(&withNull.c, &withNull.s, x.data(), nullptr, static_cast<int32_t>(x.size()));
  EXPECT_EQ(bits(withNull.s.y), bits(withArray.s.y));
}

TEST(SlewLimiter, InPlaceGivesTheSameOutputAsSeparateBuffers) {
  // An odd length leaves a remainder after any even-sized group of samples.
  std::vector<float> x(257);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) * 2.0f;
  for (float up : {1000.0f, kInf}) {
    for (float down : {1000.0f, kInf}) {
      Limiter separate(up, down, 48000.0f), inPlace(up, down, 48000.0f);
      const std::vector<float> expected = separate.run(x);
      std::vector<float> buffer = x;
      slewLimProcess(&inPlace.c, &inPlace.s, buffer.data(), buffer.data(),
                     static_cast<int32_t>(buffer.size()));
      EXPECT_EQ(buffer, expected);
      EXPECT_EQ(bits(inPlace.s.y), bits(separate.s.y));
    }
  }
}

TEST(SlewLimiter, NewRateTakesEffectOnlyAtTheNextBlock) {
  Limiter lim(4800.0f, 4800.0f, 48000.0f);  // 0.1 per sample
  const float before = lim.c.maxInc;
  slewLimSetMaxRate(&lim.c, 9600.0f);
  EXPECT_EQ(lim.c.maxInc, before);  // setting a rate alone leaves the steps
  std::vector<float> out = lim.run({1.0f, 1.0f});
  // Starting from 0, the first sample is already one new step, 9600 / 48000 = 0.2, rather than the
  // old 0.1.
  EXPECT_EQ(bits(out[0]), bits(9600.0f * lim.c.samplePeriod));
}

// Denormal inputs within the limits come out as zeros of their sign on every ISA in flush mode,
// and as themselves outside it.
TEST(SlewLimiter, DenormalInputsReadAsZerosOfTheirSignInFlushMode) {
  // Built before the flush bits are set, because the product is itself denormal and flush mode
  // would turn it into zero.
  const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
  const std::vector<float> in = {denormal, -denormal};
  for (bool flush : {true, false}) {
    fptest::ScopedFpControl mode(fptest::withFlushBits(flush));
    Limiter lim(10000.0f, 10000.0f, 48000.0f);
    const std::vector<float> out = lim.run(in);
    // The flush bits are still set here, so == could take a denormal for zero; comparing bits
    // cannot.
    EXPECT_EQ(bits(out[0]), bits(flush ? 0.0f : in[0])) << (flush ? "flush to zero" : "");
    EXPECT_EQ(bits(out[1]), bits(flush ? -0.0f : in[1])) << (flush ? "flush to zero" : "");
  }
}

// On every ISA a denormal operand of the arithmetic reads as zero and a denormal result becomes
// zero. A rate of FLT_MIN at one sample per second makes steps of FLT_MIN.
TEST(SlewLimiter, DenormalOperandsAndResultsAreZeroUnderFlushToZero) {
  struct Case {
    const char* what;
    float y, x, expected;
  };
  // The inputs 1 and -1 lie far beyond one step, so the output is the computed bound and not the
  // input. Without flushing, the bounds would be 1.5 FLT_MIN and 0.5 FLT_MIN.
  const Case cases[] = {
      {"the last output FLT_MIN / 2 reads as zero: 0 + FLT_MIN", FLT_MIN / 2, 1.0f, FLT_MIN},
      {"the bound 1.5 FLT_MIN - FLT_MIN becomes +0", 1.5f * FLT_MIN, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // The flush bits set, as the processor sets them for its blocks.
    fptest::ScopedFpControl mode(fptest::withFlushBits(true));
    Limiter lim(FLT_MIN, FLT_MIN, 1.0f);
    lim.s.y = c.y;
    const std::vector<float> out = lim.run({c.x});
    EXPECT_EQ(bits(out[0]), bits(c.expected)) << c.what;
  }
}

}  // namespace
