/*
 * Plays random host sessions on the processor and, in step with it, on a small model that has its
 * own limiter coefficients and state. Setup, bus, activation, state and process calls go to both
 * sides; the stored rate is compared after each operation and the output bit for bit after each
 * block that has buses. The model's audio comes from the reference loop, so a kernel path that
 * rounds differently shows up as a differing sample. A session depends on nothing but its seed and
 * the kernel path, so the seed in a failure message is enough to replay it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/vst3/processor_harness.h"
#include "core/fp_mode.h"

namespace processortest {
namespace {

// What the processor should do, kept apart from it: the rate, the bus flags and a limiter of its
// own that is fed the same rates at the same moments.
struct Model {
  float rate = 10000.0f;
  float sampleRate = 0.0f;
  // ready is worked out in activate() alone: a bus switched while active changes nothing until the
  // next activation, and the processor is held to the same rule.
  bool inputOn = false, outputOn = false, ready = false;
  slewLimCoeffs coeffs{};
  slewLimState state{};

  void setRate(float r) {
    rate = r;
    slewLimSetMaxRate(&coeffs, r);
  }
  void activate() {
    ready = inputOn && outputOn;
    slewLimSetSampleRate(&coeffs, sampleRate);
    slewLimUpdateCoeffs(&coeffs);
    slewLimResetState(&state);
  }
  static float mapped(double normalized) {
    // The factor is ln(10000), so this is 10000 to the power of normalized: 0.25 gives 10 and 0.5
    // gives 100. The clamp matters for the values outside 0 to 1 that changes() draws: -0.25 would
    // give 0.1 and becomes 1, 1.25 would give 100000 and becomes 10000.
    return static_cast<float>(std::clamp(std::exp(normalized * 9.210340371976184), 1.0, 10000.0));
  }
  void applyPhase(const fakehost::ParameterChanges& changes, bool before) {
    for (const auto& q : changes.slots) {
      if (q->points.empty() || q->id != paramIdMaxRate) continue;
      // With points at offsets 0 and 7, the first sets the rate before the audio and the second
      // after it. A lone point at 0 fails the second test and is applied once. If two queues carry
      // the rate, the later one wins.
      const fakehost::ParamPoint& p = before ? q->points.front() : q->points.back();
      if (before ? p.offset == 0 : p.offset > 0) setRate(mapped(p.value));
    }
  }
};

class Sequence {
 public:
  explicit Sequence(uint32_t seed) : rng_(seed) {}

  void run() {
    proc_.c().initialize(proc_.component(), nullptr);
    // The model's coefficients start zeroed, so the default rate has to be pushed into them as
    // well.
    model_.setRate(10000.0f);
    setup();
    vst3::SpeakerArrangement mono = vst3::kArrMono;
    ASSERT_EQ(proc_.a().setBusArrangements(proc_.audio(), &mono, 1, &mono, 1), vst3::kResultOk);
    bus(true, chance(0.9));
    bus(false, chance(0.9));
    activate();
    const int ops = pick(1, 8);
    // A failed ASSERT in a helper returns from that helper alone, so the loop has to look for
    // fatal failures itself.
    for (int i = 0; i < ops && !::testing::Test::HasFatalFailure(); ++i) {
      const int op = pick(0, 99);
      if (op < 55)
        block(chance(0.1));
      else if (op < 65)
        setState();
      else if (op < 75)
        bus(chance(0.5), chance(0.7));
      else if (op < 85) {
        // The sample rate is changed only between setActive(0) and the next activation, which is
        // when a host may call setupProcessing.
        proc_.c().setActive(proc_.component(), 0);
        if (chance(0.5)) setup();
        activate();
      } else if (op < 92)
        activate();
      else {
        EXPECT_EQ(proc_.getState(), fakehost::floatBytes(model_.rate));
      }
      ASSERT_EQ(bits(proc_.record()->parameters[0]), bits(model_.rate));
    }
    proc_.c().setActive(proc_.component(), 0);
    proc_.c().terminate(proc_.component());
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

  void setup() {
    const double rates[] = {8000.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const double rate = chance(0.8) ? rates[pick(0, 4)] : uniform(1000.0f, 400000.0f);
    ASSERT_EQ(proc_.setupProcessing(rate), vst3::kResultOk);
    model_.sampleRate = static_cast<float>(rate);
  }
  void bus(bool input, bool on) {
    proc_.c().activateBus(proc_.component(), vst3::kAudio, input ? vst3::kInput : vst3::kOutput, 0,
                          on ? 1 : 0);
    (input ? model_.inputOn : model_.outputOn) = on;
  }
  void activate() {
    proc_.c().setActive(proc_.component(), 1);
    model_.activate();
  }
  void setState() {
    const float specials[] = {0.0f, -0.0f, 1.0f, 10000.0f, -5.0f, 1e30f, -1e30f};
    const float v = chance(0.2) ? specials[pick(0, 6)] : uniform(-100.0f, 20000.0f);
    ASSERT_EQ(proc_.setState(v), vst3::kResultOk);
    model_.setRate(std::clamp(v, 1.0f, 10000.0f));
  }

  void changes(fakehost::ParameterChanges& c, int32_t n) {
    const int queues = pick(0, 3);
    for (int q = 0; q < queues; ++q) {
      std::vector<fakehost::ParamPoint> points(static_cast<size_t>(pick(0, 4)));
      for (auto& p : points) {
        // The max keeps the range valid for an empty block: with n = 0 every offset is 0 instead
        // of the bounds being 0 and -1.
        p.offset = chance(0.3) ? 0 : pick(0, std::max(n - 1, 0));
        const double exact[] = {0.0, 0.5, 1.0};
        p.value = chance(0.2) ? exact[pick(0, 2)] : uniform(-0.25f, 1.25f);
      }
      // The model takes front and back as the earliest and latest point, which holds only for
      // points in time order.
      std::sort(points.begin(), points.end(),
                [](const auto& a, const auto& b) { return a.offset < b.offset; });
      c.add(chance(0.85) ? paramIdMaxRate : static_cast<vst3::ParamID>(pick(0, 1000)),
            std::move(points));
    }
  }

  void block(bool flush) {
    const int32_t n = flush ? 0 : chance(0.3) ? pick(0, 4096) : pick(0, 256);
    fakehost::ProcessBlockLayout layout{.numSamples = n, .inPlace = chance(0.3)};
    if (flush) layout.inputChannels = layout.outputChannels = {};
    fakehost::ProcessBlock b(layout);
    fakehost::ParameterChanges c;
    changes(c, n);
    // In one block of ten the drawn changes are not handed over; the model then has to skip them
    // too, which is what wired decides below.
    if (chance(0.9)) b.setChanges(c.changes());
    std::vector<float> input(static_cast<size_t>(n));
    float level = uniform(-1.0f, 1.0f);
    for (float& x : input) {
      if (chance(0.02)) level = chance(0.1) ? uniform(-1e30f, 1e30f) : uniform(-2.0f, 2.0f);
      x = chance(0.5) ? level : uniform(-2.0f, 2.0f);
    }
    if (!flush) b.setInput(input);

    const fpControl entry = (fpControlRead() & ~fpFlushBits) | (chance(0.5) ? fpFlushBits : 0u);
    fpControlWrite(entry);
    ASSERT_EQ(proc_.process(b), vst3::kResultOk);
    if (emulated_) {
      ASSERT_EQ(fpControlRead() & fpFlushBits, entry & fpFlushBits);
    }

    // The model runs in the mode the processor sets for its blocks.
    fpControlWrite(entry | fpFlushBits);
    std::vector<float> expected(static_cast<size_t>(n), 0.0f);
    const bool wired = b.data()->inputParameterChanges != nullptr;
    if (wired) model_.applyPhase(c, true);
    if (model_.ready && !flush) {
      // The serial reference loop, so that the processor's kernel path is checked, not repeated.
      slewLimUpdateCoeffs(&model_.coeffs);
      // Reads the local input, because an in-place block has already overwritten its own input
      // with the output.
      slewLimRunReference(&model_.coeffs, &model_.state, input.data(), expected.data(), n);
    }
    if (wired) model_.applyPhase(c, false);
    fpControlWrite(entry);

    if (flush) return;
    const std::vector<float>& out = b.output();
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_FALSE(std::isnan(out[static_cast<size_t>(i)])) << "sample " << i;
      ASSERT_EQ(bits(out[static_cast<size_t>(i)]), bits(expected[static_cast<size_t>(i)]))
          << "sample " << i << " of " << n;
    }
    // The sample just past the block must still hold the marker, so a vector path that writes
    // beyond n is caught.
    ASSERT_EQ(bits(out[static_cast<size_t>(n)]), fakehost::ProcessBlock::markerBits);
  }

  std::mt19937 rng_;
  const bool emulated_ = denormalModeIsEmulated();
  Processor proc_;
  Model model_;
};

// Random but valid host sessions: every block must match the model sample for sample, on every
// path of the limiter's kernel that this processor runs.
class ProcessorRandom : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    if (!slewLimForcePath(GetParam()))
      GTEST_SKIP() << slewLimPathNameAt(GetParam()) << " does not run on this processor";
  }
  // The forced path outlasts the test, so without this later tests in the same program would stay
  // on it.
  void TearDown() override { slewLimForcePath(slewLimPathOfChoice); }
};

TEST_P(ProcessorRandom, TenThousandHostSessionsMatchTheModel) {
  // block() leaves its last randomly chosen flush mode in the register; later tests must not
  // inherit it.
  const fpControl saved = fpControlRead();
  for (uint32_t seed = 1; seed <= 10000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Sequence(seed).run();
    if (::testing::Test::HasFailure()) break;
  }
  fpControlWrite(saved);
}

INSTANTIATE_TEST_SUITE_P(KernelPaths, ProcessorRandom, ::testing::Range(0, slewLimPathCount()),
                         [](const auto& info) {
                           return std::string(slewLimPathNameAt(info.param));
                         });

}  // namespace
}  // namespace processortest
