// The limiter's definition as our CLAP host's tests check the module against it: the reference
// loop at 48 kHz, with the steps set as activation sets them, applied piece by piece between the
// rate changes of a block, and a comparison of outputs bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"

namespace claphost {

inline constexpr double testSampleRate = 48000.0;

struct Reference {
  slewLimCoeffs c{};
  slewLimState s{};
  explicit Reference(float rate, float hz = static_cast<float>(testSampleRate)) {
    slewLimSetSampleRate(&c, hz);
    setRate(rate);
    slewLimResetState(&s);
  }
  void setRate(float rate) {
    slewLimSetMaxRate(&c, rate);
    slewLimUpdateCoeffs(&c);
  }
  void run(const float* x, float* y, uint32_t n) {
    slewLimRunReference(&c, &s, x, y, static_cast<int32_t>(n));
  }
};

struct Change {
  uint32_t at;  // where the rate takes effect in the block
  float rate;
};

// One block through the reference: limited piece by piece between the changes.
inline std::vector<float> referenceBlock(Reference& r, const std::vector<float>& x,
                                         const std::vector<Change>& changes) {
  std::vector<float> y(x.size());
  uint32_t done = 0;
  for (const Change& change : changes) {
    r.run(x.data() + done, y.data() + done, change.at - done);
    done = change.at;
    r.setRate(change.rate);
  }
  r.run(x.data() + done, y.data() + done, static_cast<uint32_t>(x.size()) - done);
  return y;
}

inline std::vector<float> sine(size_t start, size_t n, double hz = 1000.0,
                               double amplitude = 0.8) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                   static_cast<double>(start + i) /
                                                   testSampleRate));
  return x;
}

inline ::testing::AssertionResult sameBits(const std::vector<float>& expected,
                                           const std::vector<float>& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "lengths " << expected.size() << " and " << actual.size();
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::bit_cast<uint32_t>(expected[i]) != std::bit_cast<uint32_t>(actual[i]))
      return ::testing::AssertionFailure()
             << "sample " << i << ": expected " << expected[i] << ", got " << actual[i];
  return ::testing::AssertionSuccess();
}

}  // namespace claphost
