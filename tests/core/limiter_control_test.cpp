// One host block through limiterRun, as the plain-buffer formats hand it over: with and without
// input or output, in place, and empty; and several channels under one rate, over every way
// their buffers can coincide.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "core/limiter_control.h"
#include "dsp/slew_limiter_reference.h"

namespace {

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
  for (size_t i = 0; i < n; ++i) x[i] = (i % 50 < 25 ? 0.9f : -0.4f) + 0.001f * static_cast<float>(i);
  return x;
}

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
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
  ratebound::limiterRun(&p.c, &p.s, x.data(), nullptr, 100);  // advances without writing
  std::vector<float> rest(100, 5.0f);
  ratebound::limiterRun(&p.c, &p.s, x.data() + 100, rest.data(), 0);
  EXPECT_EQ(rest, std::vector<float>(100, 5.0f));
  ratebound::limiterRun(&p.c, &p.s, x.data() + 100, rest.data(), 100);
  expectSameBits(rest, std::vector<float>(want.begin() + 100, want.end()));
}

// Each channel is its own limiter under the shared rate: the left one's step and the right
// one's silence come out as each would alone, in place or not.
TEST(LimiterRunChannels, EachChannelIsItsOwnReference) {
  const std::vector<float> left = ramp(300);
  const std::vector<float> right(300, 0.0f);
  Limiter refL(100.0f), refR(100.0f);
  std::vector<float> wantL(300), wantR(300);
  slewLimRunReference(&refL.c, &refL.s, left.data(), wantL.data(), 300);
  slewLimRunReference(&refR.c, &refR.s, right.data(), wantR.data(), 300);

  Limiter p(100.0f);
  slewLimState states[2];
  ratebound::limiterRestartChannels(&p.c, states, 2, 48000.0f);
  std::vector<float> outL(300), inPlaceR = right;
  const float* in[2] = {left.data(), inPlaceR.data()};
  float* out[2] = {outL.data(), inPlaceR.data()};
  ASSERT_TRUE(ratebound::limiterRunChannels(&p.c, states, 2, in, out, 300));
  expectSameBits(outL, wantL);
  expectSameBits(inPlaceR, wantR);
}

// A block missing either channel's buffer is silence on the buffers there are, and both
// channels carry on afterwards as if it had not been.
TEST(LimiterRunChannels, AMissingBufferIsSilenceAndKeepsEveryState) {
  const std::vector<float> x = ramp(200);
  Limiter ref(100.0f);
  std::vector<float> want(200);
  slewLimRunReference(&ref.c, &ref.s, x.data(), want.data(), 200);

  Limiter p(100.0f);
  slewLimState states[2];
  ratebound::limiterRestartChannels(&p.c, states, 2, 48000.0f);
  std::vector<float> a(100), b(100);
  const float* in[2] = {x.data(), x.data()};
  float* out[2] = {a.data(), b.data()};
  ASSERT_TRUE(ratebound::limiterRunChannels(&p.c, states, 2, in, out, 100));

  std::vector<float> junkA(100, 5.0f), junkB(100, 5.0f);
  const float* noRight[2] = {x.data() + 100, nullptr};
  float* both[2] = {junkA.data(), junkB.data()};
  EXPECT_FALSE(ratebound::limiterRunChannels(&p.c, states, 2, noRight, both, 100));
  EXPECT_EQ(junkA, std::vector<float>(100, 0.0f));
  EXPECT_EQ(junkB, std::vector<float>(100, 0.0f));
  float* noLeftOut[2] = {nullptr, junkB.data()};
  junkB.assign(100, 5.0f);
  EXPECT_FALSE(ratebound::limiterRunChannels(&p.c, states, 2, in, noLeftOut, 100));
  EXPECT_EQ(junkB, std::vector<float>(100, 0.0f));
  EXPECT_FALSE(ratebound::limiterRunChannels(&p.c, states, 2, nullptr, both, 100));

  const float* rest[2] = {x.data() + 100, x.data() + 100};
  ASSERT_TRUE(ratebound::limiterRunChannels(&p.c, states, 2, rest, out, 100));
  expectSameBits(a, std::vector<float>(want.begin() + 100, want.end()));
  expectSameBits(b, std::vector<float>(want.begin() + 100, want.end()));
}

// A block split at events runs its pieces in the whole block's buffers: pieces of 0, 1, 136 and
// the rest samples give what the unsplit block gives, in place included.
TEST(LimiterRunChannels, SpansOfOneBlockGiveTheWholeBlock) {
  const std::vector<float> left = ramp(300);
  Limiter whole(100.0f), split(100.0f);
  slewLimState wholeStates[2], splitStates[2];
  ratebound::limiterRestartChannels(&whole.c, wholeStates, 2, 48000.0f);
  ratebound::limiterRestartChannels(&split.c, splitStates, 2, 48000.0f);
  std::vector<float> wantL(300), wantR(300), outL(300), inPlaceR = left;
  const float* in[2] = {left.data(), left.data()};
  float* want[2] = {wantL.data(), wantR.data()};
  ASSERT_TRUE(ratebound::limiterRunChannels(&whole.c, wholeStates, 2, in, want, 300));

  const float* splitIn[2] = {left.data(), inPlaceR.data()};
  float* out[2] = {outL.data(), inPlaceR.data()};
  for (const auto& [from, to] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 137u}, {137u, 300u}})
    ASSERT_TRUE(ratebound::limiterRunChannelSpan(&split.c, splitStates, 2, splitIn, out, from, to));
  expectSameBits(outL, wantL);
  expectSameBits(inPlaceR, wantR);
}

// Where a port's buffer lies: one of four separate regions of one arena, shifted by some samples
// from the region's usual start, as when a host's buffers overlap in part.
struct Place {
  int region;
  int shift = 0;
  bool operator==(const Place&) const = default;
};

struct Layout {
  const char* name;
  Place in[2], out[2];
  int shows[2] = {0, 1};  // whose output each output buffer holds afterwards
};

// Every coincidence of two channels' buffers a host can make (each output in place or on the
// other channel's input, one buffer feeding both inputs, both outputs on one buffer, buffers
// overlapping in part), over a block of several of the copies' pieces, after a first block that
// leaves the two channels' states apart: each channel is its own limiter on its input as the
// block began, whole or split into spans.
TEST(LimiterRunChannels, EveryAliasingOfBuffersGivesEachChannelAlone) {
  constexpr int A = 0, B = 1, C = 2, D = 3;
  const Layout layouts[] = {
      {"separate", {{A}, {B}}, {{C}, {D}}},
      {"both in place", {{A}, {B}}, {{A}, {B}}},
      {"left in place", {{A}, {B}}, {{A}, {C}}},
      {"right in place", {{A}, {B}}, {{C}, {B}}},
      {"left output on the right input", {{A}, {B}}, {{B}, {C}}},
      {"right output on the left input", {{A}, {B}}, {{C}, {A}}},
      {"outputs swapped onto the inputs", {{A}, {B}}, {{B}, {A}}},
      {"one input buffer, left in place", {{A}, {A}}, {{A}, {C}}},
      {"one input buffer, right in place", {{A}, {A}}, {{C}, {A}}},
      {"one input buffer, separate outputs", {{A}, {A}}, {{B}, {C}}},
      {"both outputs on the left input", {{A}, {B}}, {{A}, {A}}, {1, 1}},
      {"both outputs on the right input", {{A}, {B}}, {{B}, {B}}, {1, 1}},
      {"both outputs on a buffer of their own", {{A}, {B}}, {{C}, {C}}, {1, 1}},
      {"one buffer for every port", {{A}, {A}}, {{A}, {A}}, {1, 1}},
      {"left output 3 samples before the right input", {{A}, {B}}, {{B, -3}, {C}}},
      {"right output 300 samples before the left input", {{A}, {B}}, {{C}, {A, -300}}},
      {"left output 1 sample before its own input", {{A}, {B}}, {{A, -1}, {B}}},
      {"both outputs a piece before the other input", {{A}, {B}}, {{B, -256}, {A, -257}}},
  };
  constexpr size_t first = 77, frames = 700, slack = 512, stride = frames + 2 * slack;
  // The first block moves the left channel and leaves the right one at rest.
  const std::vector<float> warm[2] = {ramp(first), std::vector<float>(first, 0.0f)};
  const std::vector<float> later = ramp(frames + 13);
  for (const bool spans : {false, true}) {
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(l.name) + (spans ? ", in spans" : ", whole"));
      std::vector<float> arena(4 * stride, 9.0f);
      auto at = [&](Place p) { return arena.data() + p.region * stride + slack + p.shift; };
      // The second block's inputs, different on each channel unless one buffer feeds both.
      std::vector<float> x[2] = {ramp(frames), std::vector<float>(later.begin() + 13, later.end())};
      if (l.in[1] == l.in[0]) x[1] = x[0];
      for (int k = 0; k < 2; ++k) std::copy(x[k].begin(), x[k].end(), at(l.in[k]));

      std::vector<float> want[2];
      for (int k = 0; k < 2; ++k) {
        Limiter ref(1500.0f);
        std::vector<float> ignored(first);
        want[k].resize(frames);
        slewLimRunReference(&ref.c, &ref.s, warm[k].data(), ignored.data(), first);
        slewLimRunReference(&ref.c, &ref.s, x[k].data(), want[k].data(), frames);
      }

      Limiter p(1500.0f);
      slewLimState states[2];
      ratebound::limiterRestartChannels(&p.c, states, 2, 48000.0f);
      std::vector<float> warmOut0(first), warmOut1(first);
      const float* warmIn[2] = {warm[0].data(), warm[1].data()};
      float* warmOut[2] = {warmOut0.data(), warmOut1.data()};
      ASSERT_TRUE(ratebound::limiterRunChannels(&p.c, states, 2, warmIn, warmOut, first));

      const float* in[2] = {at(l.in[0]), at(l.in[1])};
      float* out[2] = {at(l.out[0]), at(l.out[1])};
      if (spans) {
        for (const auto& [from, to] : {std::pair{0u, 1u}, {1u, 300u}, {300u, 300u}, {300u, 700u}})
          ASSERT_TRUE(ratebound::limiterRunChannelSpan(&p.c, states, 2, in, out, from, to));
      } else {
        ASSERT_TRUE(ratebound::limiterRunChannels(&p.c, states, 2, in, out, frames));
      }
      for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("output " + std::to_string(k));
        expectSameBits(std::vector<float>(out[k], out[k] + frames), want[l.shows[k]]);
      }
    }
  }
}

}  // namespace
