// One host block through limiterRun, as the plain-buffer formats hand it over: with and without
// input or output, in place, and empty.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "core/limiter_control.h"
#include "dsp/slew_limiter_reference.h"

namespace {

// Sets the rate before calling limiterRestart, so that a test gets coefficients and state ready to
// run in one step. Each path under comparison gets its own instance, because a run changes the
// state.
struct Limiter {
  slewLimCoeffs c{};
  slewLimState s{};
  explicit Limiter(float rate) {
    slewLimSetMaxRate(&c, rate);
    ratebound::limiterRestart(&c, &s, 48000.0f);
  }
};

std::vector<float> ramp(size_t n) {
  std::vector<float> x(n);
  // A square wave that flips every 25 samples on a slow rise, so that no two periods are alike:
  // x[0] is 0.9, x[25] is -0.4 + 0.025 = -0.375.
  for (size_t i = 0; i < n; ++i) x[i] = (i % 50 < 25 ? 0.9f : -0.4f) + 0.001f * static_cast<float>(i);
  return x;
}

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  // Comparing bits tells 0.0f from -0.0f and lets a NaN match itself, neither of which == would
  // do.
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i])) << "sample " << i;
}

TEST(LimiterRun, InPlaceAndSeparateBuffersGiveTheReference) {
  const std::vector<float> x = ramp(300);
  Limiter ref(2000.0f);
  std::vector<float> want(x.size());
  slewLimRunReference(&ref.c, &ref.s, x.data(), want.data(), 300);

  Limiter separate(2000.0f), inPlace(2000.0f);
  std::vector<float> out(x.size()), buffer = x;
  ratebound::limiterRun(&separate.c, &separate.s, x.data(), out.data(), 300);
  ratebound::limiterRun(&inPlace.c, &inPlace.s, buffer.data(), buffer.data(), 300);
  expectSameBits(out, want);
  expectSameBits(buffer, want);
}

TEST(LimiterRun, NoInputIsSilenceAndNoOutputStillAdvances) {
  const std::vector<float> x = ramp(200);
  Limiter ref(700.0f), p(700.0f);
  std::vector<float> want(x.size());
  slewLimRunReference(&ref.c, &ref.s, x.data(), want.data(), 200);

  std::vector<float> out(100, 5.0f);
  ratebound::limiterRun(&p.c, &p.s, nullptr, out.data(), 100);  // silence, the limiter at rest
  EXPECT_EQ(out, std::vector<float>(100, 0.0f));
  ratebound::limiterRun(&p.c, &p.s, nullptr, nullptr, 100);
  // The 200 silent samples before this must have left the state at rest. These 100 then bring it
  // to where ref stood after its own first 100, so the next block can be compared with want from
  // sample 100 on.
  ratebound::limiterRun(&p.c, &p.s, x.data(), nullptr, 100);  // advances without writing
  std::vector<float> rest(100, 5.0f);
  // A length of zero must write nothing; had it moved the state, the comparison below would show
  // it.
  ratebound::limiterRun(&p.c, &p.s, x.data() + 100, rest.data(), 0);
  EXPECT_EQ(rest, std::vector<float>(100, 5.0f));
  ratebound::limiterRun(&p.c, &p.s, x.data() + 100, rest.data(), 100);
  expectSameBits(rest, std::vector<float>(want.begin() + 100, want.end()));
}

}  // namespace
