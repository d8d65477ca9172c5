// The shipped kernel against the serial reference loop: outputs and final state must carry the
// same bits for every input, every rate, every block split and every way of passing the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/support/fp_control_scope.h"

namespace {

using fptest::ScopedFpControl;
using fptest::withFlushBits;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float fromBits(uint32_t u) { return std::bit_cast<float>(u); }

enum class Dest { separate, inPlace, none };

struct Rates {
  const char* name;
  float up, down, sampleRate;
};

// Every kind of rate the limiter accepts: all but NaN (slew_limiter.h), whose payloads may differ
// between compilers.
const Rates kRates[] = {
    {"10000", 10000, 10000, 48000},
    {"100", 100, 100, 48000},
    {"1", 1, 1, 44100},
    {"bothInfinite", kInf, kInf, 48000},
    {"riseInfinite", kInf, 10000, 48000},
    {"fallInfinite", 10000, kInf, 48000},
    {"largestFinite", FLT_MAX, FLT_MAX, 48000},
    {"negative", -100, -100, 48000},  // lo above hi: the result is hi
    {"zero", 0, 0, 48000},
    {"infiniteSteps", 10000, 10000, FLT_MIN},  // the steps overflow: NaN where y is infinite
    // The largest rate whose step at 1 Hz is still finite, and the smallest positive one.
    {"hugeSteps", FLT_MAX, FLT_MAX, 1},
    {"denormalSteps", FLT_MIN, FLT_MIN, 4},
    // One step zero and the other large: the lanes' compare direction matters here.
    {"riseZero", 0, 10000, 48000},
    {"fallZero", 10000, 0, 48000},
};

// The NaN with a payload of its own tells apart which operand's payload a sum keeps.
const float kStartStates[] = {0.0f, -0.0f, 0.3f, kNaN, std::bit_cast<float>(0x7fd47e92u), -kInf,
                              1e-41f};

// Each block in its own allocation of its exact size, so a sanitizer sees any access past it.
struct Blocks {
  std::vector<uint32_t> out;
  std::vector<uint32_t> states;  // y after each block
};

template <typename Kernel>
Blocks runBlocks(Kernel kernel, const Rates& r, float y0, const std::vector<float>& x,
                 const std::vector<int>& splits, Dest dest) {
  slewLimCoeffs c{};
  slewLimSetSampleRate(&c, r.sampleRate);
  c.maxRateUp = r.up;
  c.maxRateDown = r.down;
  slewLimState s{y0};
  Blocks run;
  size_t at = 0;
  for (int len : splits) {
    std::vector<float> in(x.begin() + at, x.begin() + at + len);
    std::vector<float> out(len, fromBits(0x7fa5a5a5));
    float* o = dest == Dest::separate ? out.data() : dest == Dest::inPlace ? in.data() : nullptr;
    kernel(&c, &s, in.data(), o, len);
    const std::vector<float>& result = dest == Dest::inPlace ? in : out;
    for (float f : result) run.out.push_back(bits(f));
    run.states.push_back(bits(s.y));
    at += len;
  }
  return run;
}

void reference(slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  slewLimUpdateCoeffs(c);
  slewLimRunReference(c, s, x, out, n);
}

// Block lengths summing to n: mostly short and odd ones, so every tail and resumption is crossed,
// with a few long ones where the kernel settles into its fast loops.
std::vector<int> randomSplits(size_t n, std::mt19937& rng) {
  std::vector<int> splits;
  std::uniform_int_distribution<int> kind(0, 9), shortLen(0, 9), longLen(10, 700);
  for (size_t left = n; left > 0;) {
    int len = kind(rng) < 6 ? shortLen(rng) : longLen(rng);
    len = std::min<int>(len, static_cast<int>(left));
    splits.push_back(len);
    left -= len;
  }
  return splits;
}

// Values a guess can trip over: both zeros, denormals, infinities, NaNs with payloads (quiet and
// signalling, both signs), the extremes of the normal range.
float specialValue(std::mt19937& rng) {
  const uint32_t payload = rng() & 0x3fffff;
  switch (rng() % 12) {
    case 0:
      return 0.0f;
    case 1:
      return -0.0f;
    case 2:
      return fromBits(payload | 1);  // denormal
    case 3:
      return fromBits(0x80000000u | payload | 1);  // negative denormal
    case 4:
      return kInf;
    case 5:
      return -kInf;
    case 6:
      return fromBits(0x7fc00000u | payload);  // quiet NaN
    case 7:
      return fromBits(0xff800000u | payload | 1);  // signalling NaN, sign set
    case 8:
      return FLT_MAX;
    case 9:
      return -FLT_MIN;
    case 10:
      return FLT_MIN;
    default:
      return fromBits(rng());
  }
}

struct Signal {
  const char* name;
  std::vector<float> (*make)(size_t n, std::mt19937& rng);
};

std::vector<float> sineNoise(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f) + 0.1f * noise(rng);
  return x;
}

std::vector<float> whiteNoise(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = noise(rng);
  return x;
}

// Long ramps at the limit, through zero and across many binades.
std::vector<float> square(size_t n, std::mt19937&) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = (i / 240) % 2 ? -0.5f : 0.5f;
  return x;
}

std::vector<float> steps(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<float> level(-3.0f, 3.0f);
  std::uniform_int_distribution<int> hold(1, 60);
  std::vector<float> x(n);
  for (size_t i = 0; i < n;) {
    const float v = level(rng);
    for (int k = hold(rng); k > 0 && i < n; --k) x[i++] = v;
  }
  return x;
}

std::vector<float> randomBits(size_t n, std::mt19937& rng) {
  std::vector<float> x(n);
  for (float& v : x) v = fromBits(rng());
  return x;
}

// Runs of special values and single ones, inside quiet audio.
std::vector<float> specials(size_t n, std::mt19937& rng) {
  std::vector<float> x = sineNoise(n, rng);
  for (size_t i = 0; i < n; ++i) {
    if (rng() % 4) continue;
    const float v = specialValue(rng);
    for (int k = rng() % 7; k >= 0 && i < n; --k) x[i++] = v;
  }
  return x;
}

std::vector<float> denormalSilence(size_t n, std::mt19937& rng) {
  std::vector<float> x(n, 0.0f);
  for (float& v : x) {
    if (rng() % 3 == 0)
      v = fromBits((rng() & 0x807fffffu) | 1);
    else if (rng() % 5 == 0)
      v = -0.0f;
  }
  return x;
}

const Signal kSignals[] = {{"sineNoise", sineNoise},
                           {"whiteNoise", whiteNoise},
                           {"square", square},
                           {"steps", steps},
                           {"randomBits", randomBits},
                           {"specials", specials},
                           {"denormalSilence", denormalSilence}};

// Every path of this build's kernel, forced in turn; one this processor does not run is skipped.
class OnPath {
 protected:
  void force(int32_t path) {
    const std::string name = slewLimPathNameAt(path);
    if (!slewLimForcePath(path)) GTEST_SKIP() << name << " does not run on this processor";
    ASSERT_EQ(slewLimPathName(), name);
  }
  ~OnPath() { slewLimForcePath(slewLimPathOfChoice); }
};

struct Case {
  int32_t path;
  Signal signal;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << slewLimPathNameAt(c.path) << " " << c.signal.name;
}

std::vector<Case> pathsAndSignals() {
  std::vector<Case> cases;
  for (int32_t path = 0; path < slewLimPathCount(); ++path)
    for (const Signal& signal : kSignals) cases.push_back({path, signal});
  return cases;
}

class KernelDifferential : public OnPath, public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { force(GetParam().path); }
};

TEST_P(KernelDifferential, MatchesTheReferenceBitForBit) {
  const Signal& signal = GetParam().signal;
  std::mt19937 rng(20240611);
  const std::vector<float> x = signal.make(1500, rng);
  for (bool flush : {true, false}) {
    ScopedFpControl mode(withFlushBits(flush));
    for (const Rates& r : kRates) {
      for (float y0 : kStartStates) {
        const std::vector<int> splits = randomSplits(x.size(), rng);
        for (Dest dest : {Dest::separate, Dest::inPlace, Dest::none}) {
          const Blocks want = runBlocks(reference, r, y0, x, splits, dest);
          const Blocks got = runBlocks(slewLimProcess, r, y0, x, splits, dest);
          const std::string where = std::string("rates ") + r.name + ", start " +
                                    std::to_string(y0) + (flush ? ", flush to zero" : "") +
                                    (dest == Dest::separate  ? ", separate"
                                     : dest == Dest::inPlace ? ", in place"
                                                             : ", null output");
          ASSERT_EQ(got.states, want.states) << where;
          for (size_t i = 0; i < want.out.size(); ++i)
            ASSERT_EQ(got.out[i], want.out[i]) << where << ", sample " << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelDifferential, ::testing::ValuesIn(pathsAndSignals()),
                         [](const auto& info) {
                           return std::string(slewLimPathNameAt(info.param.path)) + "_" +
                                  info.param.signal.name;
                         });

// Two channels through slewLimProcessPair against the reference loop run on channel 0 and then
// on channel 1 over the same buffers: each channel with its own signal and start, the rate
// changing between blocks, and the buffers laid out apart, in place, or shared between the
// channels (where the kernel must give what one channel after the other gives).
struct PairLayout {
  const char* name;
  int in0, out0, in1, out1;  // buffer indices; buffers 0 and 2 start with the two signals
};

const PairLayout kPairLayouts[] = {
    {"separate", 0, 1, 2, 3},     {"inPlace", 0, 0, 2, 2},      {"leftInPlace", 0, 0, 2, 3},
    {"sharedInput", 0, 1, 0, 3},  {"sharedOutput", 0, 1, 2, 1}, {"crossed", 0, 2, 2, 0},
    {"oneBuffer", 0, 0, 0, 0},    {"rightOnLeftInput", 0, 1, 2, 0},
};

using PairKernel = void (*)(slewLimCoeffs* c, slewLimState* s, float* const* buffers,
                            const PairLayout& l, int32_t n);

void pairReference(slewLimCoeffs* c, slewLimState* s, float* const* b, const PairLayout& l,
                   int32_t n) {
  reference(c, &s[0], b[l.in0], b[l.out0], n);
  reference(c, &s[1], b[l.in1], b[l.out1], n);
}

void pairShipped(slewLimCoeffs* c, slewLimState* s, float* const* b, const PairLayout& l,
                 int32_t n) {
  const float* x[2] = {b[l.in0], b[l.in1]};
  float* out[2] = {b[l.out0], b[l.out1]};
  slewLimProcessPair(c, s, x, out, n);
}

Blocks runPairBlocks(PairKernel kernel, const PairLayout& l, const float (&y0)[2],
                     const std::vector<float> (&x)[2], const std::vector<int>& splits,
                     const std::vector<int>& rates) {
  slewLimCoeffs c{};
  slewLimState s[2] = {{y0[0]}, {y0[1]}};
  Blocks run;
  size_t at = 0;
  for (size_t b = 0; b < splits.size(); ++b) {
    const int len = splits[b];
    const Rates& r = kRates[rates[b]];
    slewLimSetSampleRate(&c, r.sampleRate);
    c.maxRateUp = r.up;
    c.maxRateDown = r.down;
    std::vector<float> buf[4];
    for (int k = 0; k < 4; ++k) buf[k].assign(len, fromBits(0x7fa5a5a5 + k));
    std::copy(x[0].begin() + at, x[0].begin() + at + len, buf[0].begin());
    std::copy(x[1].begin() + at, x[1].begin() + at + len, buf[2].begin());
    float* ptrs[4] = {buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data()};
    kernel(&c, s, ptrs, l, len);
    for (const std::vector<float>& v : buf)
      for (float f : v) run.out.push_back(bits(f));
    run.states.push_back(bits(s[0].y));
    run.states.push_back(bits(s[1].y));
    at += len;
  }
  return run;
}

TEST_P(KernelDifferential, TwoChannelsMatchTheReferenceOneAfterTheOther) {
  const Case& param = GetParam();
  std::mt19937 rng(20240612);
  // The other channel's signal is the next kind in the table.
  size_t index = 0;
  while (std::string(kSignals[index].name) != param.signal.name) ++index;
  const std::vector<float> x[2] = {param.signal.make(1500, rng),
                                   kSignals[(index + 1) % std::size(kSignals)].make(1500, rng)};
  const float starts[][2] = {{0.0f, 0.3f}, {kNaN, -0.0f}, {-kInf, 1e-41f}};
  std::uniform_int_distribution<int> rateOf(0, static_cast<int>(std::size(kRates)) - 1);
  for (bool flush : {true, false}) {
    ScopedFpControl mode(withFlushBits(flush));
    for (const PairLayout& l : kPairLayouts) {
      for (const auto& y0 : starts) {
        const std::vector<int> splits = randomSplits(x[0].size(), rng);
        // Mostly the ordinary rates, now and then any other, changing between blocks.
        std::vector<int> rates;
        int rate = 0;
        for (size_t b = 0; b < splits.size(); ++b) {
          if (rng() % 8 == 0) rate = rng() % 2 ? static_cast<int>(rng() % 2) : rateOf(rng);
          rates.push_back(rate);
        }
        const Blocks want = runPairBlocks(pairReference, l, y0, x, splits, rates);
        const Blocks got = runPairBlocks(pairShipped, l, y0, x, splits, rates);
        const std::string where = std::string(l.name) + ", starts " + std::to_string(y0[0]) +
                                  " " + std::to_string(y0[1]) + (flush ? ", flush to zero" : "");
        ASSERT_EQ(got.states, want.states) << where;
        for (size_t i = 0; i < want.out.size(); ++i)
          ASSERT_EQ(got.out[i], want.out[i]) << where << ", buffer sample " << i;
      }
    }
  }
}

// The cases above in the native modules' flush mode, each with the reference loop's outputs and
// states, into the file RATEBOUND_KERNEL_CASES names, for builds whose programs cannot run here:
// the WebAssembly module's kernel and reference loop must give the same bits (tests/web/). The
// inputs travel in the file, as no two standard libraries draw the same random floats. One channel
// first, then two: every layout, two signals of different kinds, the rates changing between
// blocks, so that the two-channel entry runs side by side, and one after the other, there too.
TEST(KernelCases, WrittenForOtherBuilds) {
  const char* path = std::getenv("RATEBOUND_KERNEL_CASES");
  if (!path || !*path) GTEST_SKIP() << "RATEBOUND_KERNEL_CASES names no file";
  // "RBKC", the count of one-channel cases, the count of two-channel cases.
  std::vector<uint32_t> words = {0x434b4252u, 0, 0};
  auto put = [&](const std::vector<uint32_t>& v) { words.insert(words.end(), v.begin(), v.end()); };
  ScopedFpControl mode(withFlushBits(true));
  std::mt19937 rng(20240611);
  for (const Signal& signal : kSignals) {
    const std::vector<float> x = signal.make(1500, rng);
    std::vector<uint32_t> xBits;
    for (float v : x) xBits.push_back(bits(v));
    for (const Rates& r : kRates) {
      for (float y0 : kStartStates) {
        const std::vector<int> splits = randomSplits(x.size(), rng);
        for (Dest dest : {Dest::separate, Dest::inPlace, Dest::none}) {
          const Blocks want = runBlocks(reference, r, y0, x, splits, dest);
          put({bits(r.up), bits(r.down), bits(r.sampleRate), bits(y0),
               static_cast<uint32_t>(dest), static_cast<uint32_t>(splits.size()),
               static_cast<uint32_t>(x.size())});
          put(std::vector<uint32_t>(splits.begin(), splits.end()));
          put(xBits);
          put(want.out);
          put(want.states);
          ++words[1];
        }
      }
    }
  }
  std::uniform_int_distribution<int> rateOf(0, static_cast<int>(std::size(kRates)) - 1);
  const float starts[][2] = {{0.0f, 0.3f},
                             {kNaN, -0.0f},
                             {-kInf, 1e-41f},
                             {-0.0f, std::bit_cast<float>(0x7fd47e92u)},
                             {-1e-41f, 1e-41f}};
  int pairCase = 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    const std::vector<float> x[2] = {kSignals[i].make(1500, rng),
                                     kSignals[(i + 1) % std::size(kSignals)].make(1500, rng)};
    for (const PairLayout& l : kPairLayouts) {
      for (const auto& y0 : starts) {
        // The first block long enough to run side by side, from the starting states, at each
        // rate in turn from case to case (where a state's flush shows at a zero or tiny step);
        // then half the blocks at an ordinary rate, the others at any, none at the rate before it.
        std::vector<int> splits = {100};
        for (int len : randomSplits(x[0].size() - 100, rng)) splits.push_back(len);
        std::vector<int> rates = {pairCase++ % static_cast<int>(std::size(kRates))};
        while (rates.size() < splits.size()) {
          int rate;
          do rate = rng() % 2 ? static_cast<int>(rng() % 2) : rateOf(rng);
          while (rate == rates.back());
          rates.push_back(rate);
        }
        const Blocks want = runPairBlocks(pairReference, l, y0, x, splits, rates);
        put({bits(y0[0]), bits(y0[1]), static_cast<uint32_t>(l.in0), static_cast<uint32_t>(l.out0),
             static_cast<uint32_t>(l.in1), static_cast<uint32_t>(l.out1),
             static_cast<uint32_t>(splits.size()), static_cast<uint32_t>(x[0].size())});
        put(std::vector<uint32_t>(splits.begin(), splits.end()));
        for (int rate : rates)
          put({bits(kRates[rate].up), bits(kRates[rate].down), bits(kRates[rate].sampleRate)});
        for (const std::vector<float>& channel : x)
          for (float v : channel) words.push_back(bits(v));
        put(want.out);
        put(want.states);
        ++words[2];
      }
    }
  }
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  const size_t written = std::fwrite(words.data(), sizeof(uint32_t), words.size(), f);
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_EQ(written, words.size());
}

class KernelPath : public OnPath, public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { force(GetParam()); }
};

// Pinned so that a fast path copying an input through cannot hide behind an oracle that does the
// same: in flush mode the limited cases read a denormal as a zero of its sign, while the unlimited
// case copies its bits unchanged; outside it every case passes these inputs, all within the
// limits, through unchanged.
TEST_P(KernelPath, DenormalsInLimitedCasesReadAsSignedZeroAndTheUnlimitedCaseCopiesThem) {
  const float in[8] = {fromBits(0x00000123), fromBits(0x80000123),
                       fromBits(0x00000123), -0.0f,
                       fromBits(0x80400000), 0.0f,
                       fromBits(0x007fffff), fromBits(0x80000001)};
  for (bool flush : {true, false}) {
    ScopedFpControl mode(withFlushBits(flush));
    for (const Rates& r : {kRates[0], kRates[4], kRates[5], kRates[3]}) {
      for (auto kernel : {reference, slewLimProcess}) {
        slewLimCoeffs c{};
        slewLimSetSampleRate(&c, r.sampleRate);
        c.maxRateUp = r.up;
        c.maxRateDown = r.down;
        slewLimState s{0.0f};
        float out[8];
        kernel(&c, &s, in, out, 8);
        for (int i = 0; i < 8; ++i) {
          const uint32_t copied = bits(in[i]);
          const uint32_t zero = copied & 0x80000000u;
          const bool unlimited = std::isinf(r.up) && std::isinf(r.down);
          EXPECT_EQ(bits(out[i]), unlimited || !flush ? copied : zero)
              << r.name << (flush ? ", flush to zero" : "") << ", sample " << i;
        }
      }
    }
  }
}

// The kernel reads ahead of what it writes; an output shifted against its input must still see
// the serial order.
TEST_P(KernelPath, ShiftedOutputArraysFollowTheSerialOrder) {
  std::mt19937 rng(7);
  const std::vector<float> x = sineNoise(200, rng);
  for (int shift : {-5, -1, 1, 3, 150}) {
    for (const Rates& r : {kRates[0], kRates[3]}) {
      std::vector<float> want(x.size() + 400), got(x.size() + 400);
      std::copy(x.begin(), x.end(), want.begin() + 200);
      std::copy(x.begin(), x.end(), got.begin() + 200);
      slewLimState ws{0.1f}, gs{0.1f};
      slewLimCoeffs c{};
      slewLimSetSampleRate(&c, r.sampleRate);
      c.maxRateUp = r.up;
      c.maxRateDown = r.down;
      reference(&c, &ws, want.data() + 200, want.data() + 200 + shift, 200);
      slewLimProcess(&c, &gs, got.data() + 200, got.data() + 200 + shift, 200);
      EXPECT_EQ(bits(gs.y), bits(ws.y)) << "shift " << shift;
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(bits(got[i]), bits(want[i])) << "shift " << shift << " element " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelPath, ::testing::Range(0, slewLimPathCount()),
                         [](const auto& info) { return std::string(slewLimPathNameAt(info.param)); });

// The choice itself: the fastest path that runs here, which the kernel_choice_on_* tests check
// against what each emulated processor has (RATEBOUND_EXPECT_KERNEL, tests/dsp/CMakeLists.txt).
TEST(KernelChoice, PicksTheFastestPathThatRunsHere) {
  std::string fastest;
  for (int32_t path = 0; path < slewLimPathCount(); ++path)
    if (slewLimForcePath(path)) fastest = slewLimPathNameAt(path);
  ASSERT_TRUE(slewLimForcePath(slewLimPathOfChoice));
  EXPECT_EQ(slewLimPathName(), fastest);
  EXPECT_TRUE(slewLimForcePath(0)) << "the baseline runs everywhere";
  EXPECT_FALSE(slewLimForcePath(slewLimPathCount()));
  EXPECT_EQ(slewLimPathNameAt(slewLimPathCount()), nullptr);
  EXPECT_EQ(slewLimPathName(), std::string(slewLimPathNameAt(0))) << "a refusal changes nothing";
  slewLimForcePath(slewLimPathOfChoice);
  if (const char* expected = std::getenv("RATEBOUND_EXPECT_KERNEL")) {
    EXPECT_EQ(slewLimPathName(), std::string(expected));
  }
}

}  // namespace
