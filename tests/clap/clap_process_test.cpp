// Processing through ratebound.clap: activation, the output against the VST3 module and against
// the reference loop applied piece by piece between the events, hostile event lists and buffers,
// the floating-point mode, and instances side by side.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/support/fp_control_scope.h"
#include "tests/clap/reference_run.h"
#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"

namespace claphost {
namespace {

// The exact first-step expectations below spell this rate out as 1.0f / 48000.0f, so a change of
// testSampleRate has to be carried into them as well.
constexpr double sampleRate = testSampleRate;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The demo's signal: a 20 Hz square of amplitude 0.5 at 48 kHz, as the render tool makes it.
std::vector<float> square(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    // The phase comes from the index, not from a running sum, so no rounding builds up along the
    // signal. One period is 48000 / 20 = 2400 samples: at i = 1199 the fraction is just under 0.5
    // and gives 0.5, at i = 1200 it is 0.5 and gives -0.5.
    const double cycles = static_cast<double>(i) * 20.0 / sampleRate;
    x[i] = static_cast<float>(cycles - std::floor(cycles) < 0.5 ? 0.5 : -0.5);
  }
  return x;
}

// Loads the module and creates one mono instance per test. The instance is left inactive, so a
// test has to activate it with its own block limit before it can expect limited output.
class ClapProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
    // instance_ without checking it again.
    ASSERT_TRUE(module_.factory()) << module_.error;
    instance_ = std::make_unique<Instance>(module_.factory(), host_);
    ASSERT_NE(instance_->plugin(), nullptr);
  }
  // Runs x as one block through separate buffers and returns the output. The call's result goes to
  // status if the caller asks for it; otherwise it is not checked here.
  std::vector<float> process(const std::vector<float>& x, const EventList* events = nullptr,
                             int32_t* status = nullptr) {
    // Four marker samples follow the block. The plug-in is told x.size() frames, so a change in
    // one of the four means it wrote past the block. They are cut off again before the result is
    // returned for comparison.
    std::vector<float> y(x.size() + 4, 1234.5f);
    const int32_t s =
        instance_->process(x.data(), y.data(), static_cast<uint32_t>(x.size()), events);
    if (status) *status = s;
    for (size_t i = x.size(); i < y.size(); ++i)
      EXPECT_EQ(y[i], 1234.5f) << "written behind the block";
    y.resize(x.size());
    return y;
  }

  // Members are destroyed in reverse order: the instance goes first, while the host it was given
  // and the module that made it still exist. Keep instance_ last.
  InitializedModule module_;
  TestHost host_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(ClapProcess, TheDemoSquareBecomesTheVst3ModulesTrapezoidBitForBit) {
  Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  // The text is in units per second; the conversion gives the normalized value, the form in which
  // the events and vst3.render take a rate.
  double rate100 = -1.0;
  ASSERT_TRUE(instance_->params()->text_to_value(instance_->plugin(), maxRateId, "100", &rate100));
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 512));

  const std::vector<float> in = square(48000);
  std::vector<float> out;
  // 48000 samples make 93 blocks of 512 and a last one of 384, hence the clamped end. The block
  // size is the one vst3.render is given below.
  for (size_t start = 0; start < in.size(); start += 512) {
    const std::vector<float> block(in.begin() + start,
                                   in.begin() + std::min(in.size(), start + 512));
    EventList events;
    // The rate is sent once, at the first sample; later blocks bring empty lists and have to run
    // on at the rate the instance holds.
    if (start == 0) events.value(0, rate100);
    int32_t status = -1;
    const std::vector<float> y = process(block, &events, &status);
    ASSERT_EQ(status, clap::kProcessContinueIfNotQuiet);
    out.insert(out.end(), y.begin(), y.end());
  }
  EXPECT_TRUE(sameBits(vst3.render(in, 512, sampleRate, {rate100}), out));

  // The closed form: up from 0 by 100 / 48000 per sample for 240 samples to 0.5, held, and at
  // the falling edge (sample 1200) down by the same step for 480 samples to -0.5.
  const float step = 100.0f * (1.0f / 48000.0f);
  // From rest the first output is the step itself and can be compared exactly. Later differences
  // carry the rounding of a running sum, so they get a tolerance of 1e-6.
  EXPECT_EQ(out[0], step);
  for (int k = 1; k < 240; ++k) EXPECT_NEAR(out[k] - out[k - 1], step, 1e-6) << k;
  // Samples 0 to 239 hold the 240 steps of the ramp. Rounding may leave sample 239 slightly off
  // 0.5, but from 240 on the limiter has caught up and must give the input's value exactly;
  // likewise -0.5 from 1200 + 480 = 1680 on.
  for (int k = 240; k < 1200; ++k) ASSERT_EQ(out[k], 0.5f) << k;
  for (int k = 1200; k < 1680; ++k) EXPECT_NEAR(out[k - 1] - out[k], step, 1e-6) << k;
  for (int k = 1680; k < 2400; ++k) ASSERT_EQ(out[k], -0.5f) << k;
}

TEST_F(ClapProcess, BlocksWithChangesOnlyAtTimeZeroGiveTheVst3ModulesOutput) {
  Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 64));
  // One entry per block. NaN stands for a block without an event, which keeps the rate before it:
  // block 1 runs on at 0.75, block 4 at 0.9, block 9 at 0.6.
  const std::vector<double> rates = {0.75, nan, 0.25, 0.9, nan, 0.5, 0.0, 1.0, 0.6, nan};
  const std::vector<float> in = sine(0, rates.size() * 64);
  std::vector<float> out;
  for (size_t b = 0; b < rates.size(); ++b) {
    EventList events;
    if (!std::isnan(rates[b])) events.value(0, rates[b]);
    const std::vector<float> y =
        process(std::vector<float>(in.begin() + b * 64, in.begin() + (b + 1) * 64), &events);
    out.insert(out.end(), y.begin(), y.end());
  }
  EXPECT_TRUE(sameBits(vst3.render(in, 64, sampleRate, rates), out));
}

// One rate change in a block: time counts samples from the block's start, value is the normalized
// parameter value.
struct Scheduled {
  uint32_t time;
  double value;
};

// Events inside blocks take effect at their sample, in list order: the reference limited piece
// by piece between them gives the same bits.
TEST_F(ClapProcess, EventsInsideABlockTakeEffectAtTheirSample) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 4096));
  struct Block {
    uint32_t frames;
    std::vector<Scheduled> events;
  };
  // In the block of 100 samples, 0.7 and 0.2 are replaced at sample 10 before they limit anything,
  // 0.45 governs samples 10 to 98, and 1.0 governs sample 99 alone. The second block has no event
  // and runs on at the 0.5 set at sample 40 of the first.
  const std::vector<Block> blocks = {
      {64, {{0, 0.3}, {20, 0.9}, {40, 0.5}}},
      {64, {}},
      {1, {{0, 0.1}}},
      {100, {{10, 0.7}, {10, 0.2}, {10, 0.45}, {99, 1.0}}},  // same time: list order
      {37, {{36, 0.05}}},
      {256, {{1, 0.6}, {2, 0.61}, {128, 0.2}, {255, 0.8}}},
      {48, {{48, 0.33}}},  // at the block's end: governs the next block
      {500, {{0, 0.4}, {250, 0.42}}},
  };
  // One reference lives through the whole loop, so its state and last rate pass from block to
  // block as the instance's do. Its starting rate reaches no sample, because the first block
  // changes it at sample 0.
  Reference reference(10000.0f);
  size_t position = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const std::vector<float> x = sine(position, blocks[b].frames, 700.0);
    position += blocks[b].frames;
    EventList events;
    std::vector<Change> changes;
    for (const Scheduled& e : blocks[b].events) {
      // Both sides get the same changes in the same order, the plug-in as normalized values and
      // the reference as units per second.
      events.value(e.time, e.value);
      changes.push_back({e.time, rateOf(e.value)});
    }
    EXPECT_TRUE(sameBits(referenceBlock(reference, x, changes), process(x, &events)));
  }
}

// One event list and what must come of it. The name becomes part of the test's name, so it has to
// keep to characters googletest accepts there: no spaces or hyphens.
struct HostileCase {
  const char* name;
  std::function<void(EventList&)> build;
  std::vector<Change> effective;  // what the reference applies, in a 64-sample block
};

class ClapHostileEvents : public ClapProcess, public ::testing::WithParamInterface<HostileCase> {};

// Events of other spaces and types, short or unknown ones, values without a rate, times outside
// the block and out of order: the ones that carry a rate act as the VST3 module would have them
// act, the rest are skipped, and nothing is read beyond what the host gave.
TEST_P(ClapHostileEvents, AreSkippedOrHeldWithinTheBlockAndTheRange) {
  const HostileCase& c = GetParam();
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 64));
  // A rate in the middle of the range is set first, so a list without effect has a definite
  // result: the whole block at rateOf(0.5).
  instance_->setNormalized(0.5);
  Reference reference(rateOf(0.5));
  EventList events;
  c.build(events);
  const std::vector<float> x = sine(0, 64, 2000.0);
  EXPECT_TRUE(sameBits(referenceBlock(reference, x, c.effective), process(x, &events)));
  // With nothing effective, the rate set before the block must still stand. Otherwise the last
  // change counts even if it limited no sample, as with 0.1 in beyondTheBlock.
  const float last = c.effective.empty() ? rateOf(0.5) : c.effective.back().rate;
  EXPECT_EQ(instance_->value(), normalizedOf(last)) << "get_value shows the rate processed last";
}

// Takes an event by value and replaces three header fields; time, parameter and value stay, so a
// case can differ from a working event in just the field it is about.
clap::EventParamValue withHeader(clap::EventParamValue e, uint16_t space, uint16_t type,
                                 uint32_t size) {
  e.header.space_id = space;
  e.header.type = type;
  e.header.size = size;
  return e;
}

// Times past the block are held at its end, 64: both changes of beyondTheBlock miss the block's
// samples, and 0.1 is the rate left for the next one. A time earlier than its predecessor's counts
// as the predecessor's: in outOfOrder the 0.1 stamped 10 acts at 40, where it replaces 0.9 before
// a sample is limited. Values outside 0 to 1, infinities included, are clamped to the rates 1 and
// 10000.
INSTANTIATE_TEST_SUITE_P(
    Lists, ClapHostileEvents,
    ::testing::Values(
        HostileCase{"empty", [](EventList&) {}, {}},
        HostileCase{"nullEntries", [](EventList& l) { l.null(); l.value(5, 0.2); l.null(); },
                    {{5, rateOf(0.2)}}},
        HostileCase{"countBeyondTheList",
                    [](EventList& l) { l.value(5, 0.2); l.sizeOverride = 1000; },
                    {{5, rateOf(0.2)}}},
        HostileCase{"otherSpace",
                    [](EventList& l) {
                      // CLAP numbers its core event space 0. Type and size are those of a real
                      // value event, so the space alone must make the plug-in skip this one.
                      const auto e = withHeader(paramValue(3, 0.9), 7, clap::kEventParamValue,
                                                sizeof(clap::EventParamValue));
                      l.raw(&e, sizeof e);
                    },
                    {}},
        HostileCase{"gesture",
                    [](EventList& l) {
                      // A gesture names the right parameter but carries no value, and its record
                      // is shorter than a value event, so reading a value from it would run past
                      // its end.
                      clap::EventParamGesture g{{sizeof g, 3, 0, clap::kEventParamGestureBegin, 0},
                                                maxRateId};
                      l.raw(&g, sizeof g);
                    },
                    {}},
        HostileCase{"tooShortForAValue",
                    [](EventList& l) {
                      // In the CLAP layout with 8-byte pointers the value fills bytes 48 to 55.
                      // This record has the right space, type and parameter but stops just where
                      // the value would begin.
                      const auto e = withHeader(paramValue(3, 0.9), 0, clap::kEventParamValue, 48);
                      l.raw(&e, 48);
                    },
                    {}},
        HostileCase{"unknownParameter", [](EventList& l) { l.value(3, 0.9, maxRateId + 1); }, {}},
        HostileCase{"nan", [](EventList& l) { l.value(3, nan); }, {}},
        HostileCase{"aboveTheRange", [](EventList& l) { l.value(3, 5.0); }, {{3, 10000.0f}}},
        HostileCase{"belowTheRange", [](EventList& l) { l.value(3, -5.0); }, {{3, 1.0f}}},
        HostileCase{"infinities",
                    [](EventList& l) { l.value(3, inf); l.value(9, -inf); },
                    {{3, 10000.0f}, {9, 1.0f}}},
        HostileCase{"beyondTheBlock",
                    [](EventList& l) { l.value(1000000, 0.9); l.value(UINT32_MAX, 0.1); },
                    {{64, rateOf(0.9)}, {64, rateOf(0.1)}}},
        HostileCase{"outOfOrder",
                    [](EventList& l) { l.value(40, 0.9); l.value(10, 0.1); l.value(50, 0.3); },
                    {{40, rateOf(0.9)}, {40, rateOf(0.1)}, {50, rateOf(0.3)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Activation refuses exactly the sample rates the VST3 module's setupProcessing refuses.
TEST_F(ClapProcess, ActivateRefusesTheSampleRatesTheVst3ModuleRefuses) {
  Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  int refused = 0;
  // Besides ordinary rates the list covers the limits of float: 3.4e38 still fits, 3.5e38 and
  // 1e300 do not, 1e-300 becomes zero as a float, and 1e-45 and 1e-40 become subnormal.
  for (double hz : {0.0, -0.0, -48000.0, nan, inf, -inf, 1e-300, 1e-45, 1e-40, 1e-35, 1e-30,
                    1e-3, 1.0, 8000.0, 44100.0, 48000.0, 192000.0, 1e30, 3.4e38, 3.5e38, 1e300,
                    static_cast<double>(FLT_MAX), std::numeric_limits<double>::denorm_min()}) {
    // The plug-in's function is called directly, so the test pairs the calls by hand: an accepted
    // rate is deactivated before the next one is tried.
    const bool accepted = instance_->plugin()->activate(instance_->plugin(), hz, 1, 512);
    EXPECT_EQ(accepted, vst3.setupAccepts(hz)) << hz << " Hz";
    if (accepted) {
      EXPECT_FALSE(instance_->plugin()->activate(instance_->plugin(), 48000.0, 1, 512))
          << "activated twice";
      instance_->plugin()->deactivate(instance_->plugin());
    } else {
      ++refused;
    }
  }
  // Two sides that accepted everything would agree too; the count makes sure that refusals were
  // compared as well.
  EXPECT_GE(refused, 10);
}

TEST_F(ClapProcess, ActivationAndResetStartTheOutputFromZeroAndKeepTheRate) {
  instance_->setNormalized(normalizedOf(480.0));
  // The step is computed from the rate after its trip through the normalized value, as the plug-in
  // gets it, not from 480 itself. It is about 480 / 48000 = 0.01 per sample.
  const float step = rateOf(normalizedOf(480.0)) * (1.0f / 48000.0f);
  const std::vector<float> one(32, 1.0f);
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
  EXPECT_EQ(process(one)[0], step);
  // The 32 samples before have brought the output to about 0.32. Without a return to zero the next
  // block would begin near 0.33 instead of at one step.
  instance_->plugin()->reset(instance_->plugin());
  EXPECT_EQ(process(one)[0], step) << "reset";
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
  EXPECT_EQ(process(one)[0], step) << "activated again";
  instance_->deactivate();
  // A refused activation leaves the instance inactive, so the next activate needs no deactivate in
  // between.
  ASSERT_FALSE(instance_->plugin()->activate(instance_->plugin(), 0.0, 1, 32));
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
  EXPECT_EQ(process(one)[0], step) << "a refused rate left the last one in place";
}

TEST_F(ClapProcess, InPlaceBuffersGiveTheSameOutput) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 256));
  instance_->setNormalized(0.4);
  const std::vector<float> x = sine(0, 256);
  Reference reference(rateOf(0.4));
  // The block is overwritten in place, so x is kept as the reference's input.
  std::vector<float> buffer = x;
  EventList events;
  events.value(100, 0.8);
  ASSERT_EQ(instance_->process(buffer.data(), buffer.data(), 256, &events),
            clap::kProcessContinueIfNotQuiet);
  EXPECT_TRUE(sameBits(referenceBlock(reference, x, {{100, rateOf(0.8)}}), buffer));
}

// Blocks the limiter cannot run on are silenced and reported as errors; the limiter stays as it
// was, and their rate changes are still applied.
TEST_F(ClapProcess, BlocksWithoutUsableBuffersAreSilencedAndLeaveTheLimiterAsItWas) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 64));
  const std::vector<float> x = sine(0, 64);
  Reference reference(10000.0f);
  std::vector<float> y(64);
  // A good block first moves the limiter away from rest. If a failing block reset or advanced it,
  // the comparison at the end would show it.
  ASSERT_TRUE(sameBits(referenceBlock(reference, x, {}), process(x)));

  std::vector<float> in = x, out(64, 7.0f);
  std::vector<double> out64(64, 7.0);
  float* inChannel[1] = {in.data()};
  float* outChannel[1] = {out.data()};
  double* out64Channel[1] = {out64.data()};
  float* nullChannel[1] = {nullptr};
  // The port counts are kept apart from the buffer records: in noInputPort and noOutputPort the
  // record is usable, and the count of 0 alone rules it out.
  struct BufferCase {
    const char* name;
    clap::AudioBuffer input;
    clap::AudioBuffer output;
    uint32_t inputs;
    uint32_t outputs;
  };
  const std::vector<BufferCase> cases = {
      {"noInputPort", {inChannel, nullptr, 1, 0, 0}, {outChannel, nullptr, 1, 0, 0}, 0, 1},
      {"noChannel", {inChannel, nullptr, 0, 0, 0}, {outChannel, nullptr, 1, 0, 0}, 1, 1},
      {"nullInputArray", {nullptr, nullptr, 1, 0, 0}, {outChannel, nullptr, 1, 0, 0}, 1, 1},
      {"nullInputChannel", {nullChannel, nullptr, 1, 0, 0}, {outChannel, nullptr, 1, 0, 0}, 1, 1},
      {"output64Only", {inChannel, nullptr, 1, 0, 0}, {nullptr, out64Channel, 1, 0, 0}, 1, 1},
      {"noOutputPort", {inChannel, nullptr, 1, 0, 0}, {outChannel, nullptr, 1, 0, 0}, 1, 0},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(out.begin(), out.end(), 7.0f);
    std::fill(out64.begin(), out64.end(), 7.0);
    EventList events;
    events.value(10, 0.3);
    // The record is copied because the plug-in writes its constant_mask. It starts with all bits
    // set, so a mask left alone would be seen.
    clap::AudioBuffer output = c.output;
    output.constant_mask = ~uint64_t{0};
    clap::Process p{};
    p.steady_time = -1;
    p.frames_count = 64;
    p.audio_inputs = &c.input;
    p.audio_outputs = &output;
    p.audio_inputs_count = c.inputs;
    p.audio_outputs_count = c.outputs;
    p.in_events = events.in();
    EXPECT_EQ(instance_->plugin()->process(instance_->plugin(), &p), clap::kProcessError);
    if (c.outputs == 0) {
      EXPECT_EQ(out, std::vector<float>(64, 7.0f)) << "no port, no writing";
    } else if (c.output.data32) {
      EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    } else {
      EXPECT_EQ(out64, std::vector<double>(64, 0.0));
    }
    if (c.outputs > 0) {
      EXPECT_EQ(output.constant_mask, 0u) << "no bit the host left set";
    }
    EXPECT_EQ(instance_->value(), normalizedOf(rateOf(0.3)));
    // Back to 10000, the reference's rate. It also makes the next case show its own event at work,
    // since a value of 0.3 can no longer be left over from this one.
    instance_->setNormalized(1.0);
  }
  EXPECT_EQ(instance_->plugin()->process(instance_->plugin(), nullptr), clap::kProcessError);
  // The limiter continues from where the last good block left it.
  const std::vector<float> next = sine(64, 64);
  EXPECT_TRUE(sameBits(referenceBlock(reference, next, {}), process(next)));
}

// The output's constant_mask is the plug-in's to write on every block: a host that leaves all bits
// set (or reuses a buffer record) must not read a moving output as constant.
TEST_F(ClapProcess, TheOutputsConstantMaskIsWrittenOnEveryBlock) {
  const std::vector<float> x = sine(0, 32);
  std::vector<float> y(32);
  instance_->outputMask = ~uint64_t{0};
  // The instance is not active yet, so this covers the path that only writes silence; even there
  // the mask must be cleared.
  instance_->process(x.data(), y.data(), 32);
  EXPECT_EQ(instance_->outputMask, 0u) << "inactive";
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
  for (bool inPlace : {false, true}) {
    std::vector<float> io = x;
    instance_->outputMask = ~uint64_t{0};
    instance_->process(io.data(), inPlace ? io.data() : y.data(), 32);
    EXPECT_EQ(instance_->outputMask, 0u) << (inPlace ? "in place" : "separate");
  }
}

TEST_F(ClapProcess, AnInactiveInstanceOutputsSilenceAndReportsAnError) {
  int32_t status = -1;
  const std::vector<float> y = process(sine(0, 32), nullptr, &status);
  EXPECT_EQ(status, clap::kProcessError);
  EXPECT_EQ(y, std::vector<float>(32, 0.0f));
}

// Whether the flush bits can be set here: valgrind does not emulate them.
bool flushBitsStick() {
  fptest::ScopedFpControl mode(fptest::withFlushBits(true));
  return (ratebound::fpControlRead() & ratebound::fpFlushBits) == ratebound::fpFlushBits;
}

// The flush bits are set for the call whatever the caller's mode, as the host's own code called
// from process sees, and the caller's bits come back after it.
TEST_F(ClapProcess, FlushesDenormalsForTheCallAndPutsTheCallersModeBack) {
  if (!flushBitsStick()) GTEST_SKIP() << "the flush bits cannot be set here";
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 16));
  const std::vector<float> x = sine(0, 16);
  // A caller without the bits shows that the plug-in sets them itself; a caller with them shows
  // that it does not simply clear them on return.
  for (bool callerFlushes : {false, true}) {
    SCOPED_TRACE(callerFlushes ? "caller flushes" : "caller keeps denormals");
    fptest::ScopedFpControl mode(fptest::withFlushBits(callerFlushes));
    const ratebound::fpControl before = ratebound::fpControlRead();
    EventList events;
    events.value(3, 0.5);
    process(x, &events);
    EventList flushed;
    instance_->params()->flush(instance_->plugin(), flushed.in(), nullptr);
    const ratebound::fpControl after = ratebound::fpControlRead();
    // Only the flush and rounding bits are compared. Arithmetic may change others, such as the
    // sticky exception flags on x86.
    EXPECT_EQ(after & ratebound::fpFlushBits, before & ratebound::fpFlushBits);
    EXPECT_EQ(after & ratebound::fpRoundingBits, before & ratebound::fpRoundingBits);
    for (const EventList* list : {&events, &flushed}) {
      // The list notes the control word when it is asked for its size. One entry means that
      // process and flush each asked once.
      ASSERT_EQ(list->fpControlAtSize.size(), 1u);
      EXPECT_EQ(list->fpControlAtSize[0] & ratebound::fpFlushBits, ratebound::fpFlushBits);
    }
  }
}

TEST_F(ClapProcess, TwoInstancesLimitIndependently) {
  TestHost otherHost;
  Instance other(module_.factory(), otherHost);
  ASSERT_NE(other.plugin(), nullptr);
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 64));
  // Another sample rate as well as another parameter value: coefficients shared between the
  // instances would put one of them off its reference.
  ASSERT_TRUE(other.activate(44100.0, 1, 64));
  instance_->setNormalized(0.3);
  other.setNormalized(0.7);
  Reference a(rateOf(0.3)), b(rateOf(0.7), 44100.0f);
  // The instances take turns block by block, so state leaking from one into the other would show
  // in the following block.
  for (int block = 0; block < 8; ++block) {
    const std::vector<float> x = sine(static_cast<size_t>(block) * 64, 64);
    std::vector<float> y(64);
    ASSERT_EQ(other.process(x.data(), y.data(), 64), clap::kProcessContinueIfNotQuiet);
    EXPECT_TRUE(sameBits(referenceBlock(b, x, {}), y));
    EXPECT_TRUE(sameBits(referenceBlock(a, x, {}), process(x)));
  }
  EXPECT_EQ(instance_->value(), normalizedOf(rateOf(0.3)));
  EXPECT_EQ(other.value(), normalizedOf(rateOf(0.7)));
}

}  // namespace
}  // namespace claphost
