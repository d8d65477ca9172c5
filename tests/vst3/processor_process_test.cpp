#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "tests/vst3/processor_harness.h"
#include "tests/support/fp_control_scope.h"

namespace processortest {
namespace {

using fakehost::ParamPoint;
using fakehost::ProcessBlock;
using fakehost::ProcessBlockLayout;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

float step(float rate) { return rate * (1.0f / 48000.0f); }

// The rise of the output over one sample of a unit step, from y = 0: the rate in force.
float firstRise(Processor& proc, fakehost::ParameterChanges* changes = nullptr) {
  proc.c().setActive(proc.component(), 1);
  return proc.run({1.0f, 1.0f}, changes)[0];
}

bool isMarker(float f) { return bits(f) == ProcessBlock::markerBits; }

TEST(ProcessorParams, NormalizedValuesMapLogarithmically) {
  const std::pair<double, float> cases[] = {
      {0.0, 1.0f},     {0.25, 10.0f}, {0.5, 100.0f},    {0.75, 1000.0f}, {1.0, 10000.0f},
      {1.5, 10000.0f}, {-1.0, 1.0f},  {kInf, 10000.0f}, {-kInf, 1.0f},
  };
  for (auto [normalized, plain] : cases) {
    SCOPED_TRACE(normalized);
    Processor proc;
    proc.start();
    MaxRateChanges m({{0, normalized}});
    proc.run({0.0f}, &m.changes);
    EXPECT_EQ(bits(proc.record()->parameters[0]), bits(plain));
    EXPECT_EQ(bits(proc.record()->coeffs.maxRateUp), bits(plain));
    EXPECT_EQ(bits(proc.record()->coeffs.maxRateDown), bits(plain));
  }
}

// The first point counts before the audio only at offset 0; the last counts after it only at an
// offset above 0. A single point at 0 is applied once.
TEST(ProcessorParams, FirstAndLastPointsTakeEffectBeforeAndAfterTheAudio) {
  struct Case {
    const char* name;
    std::vector<ParamPoint> points;
    float rateInBlock, rateAfter;
  };
  const Case cases[] = {
      {"offsets 0 and 100", {{0, 0.5}, {100, 0.75}}, 100.0f, 1000.0f},
      {"single point at 100", {{100, 0.5}}, 10000.0f, 100.0f},
      {"single point at 0", {{0, 0.5}}, 100.0f, 100.0f},
      {"middle points ignored", {{0, 0.25}, {10, 0.5}, {20, 0.0}, {30, 0.75}}, 10.0f, 1000.0f},
      {"first point late, last ignored", {{5, 0.5}, {0, 0.25}}, 10000.0f, 10000.0f},
      {"negative only point", {{-1, 0.5}}, 10000.0f, 10000.0f},
      {"negative then late", {{-3, 0.25}, {50, 0.5}}, 10000.0f, 100.0f},
      {"NaN at 0 and after", {{0, kNaN}, {40, kNaN}}, 10000.0f, 10000.0f},
      {"empty queue", {}, 10000.0f, 10000.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Processor proc;
    proc.start(48000.0);
    MaxRateChanges m(k.points);
    EXPECT_EQ(bits(firstRise(proc, &m.changes)), bits(step(k.rateInBlock)));
    EXPECT_EQ(bits(proc.record()->parameters[0]), bits(k.rateAfter));
    EXPECT_EQ(bits(proc.record()->coeffs.maxRateDown), bits(k.rateAfter));
    EXPECT_EQ(bits(firstRise(proc)), bits(step(k.rateAfter)));
  }
}

TEST(ProcessorParams, QueuesThatCannotBeUsedAreSkipped) {
  struct Case {
    const char* name;
    std::function<void(fakehost::ParameterChanges&)> build;
  };
  const Case cases[] = {
      {"unknown parameter ID",
       [](auto& c) {
         c.add(paramIdMaxRate + 1, {{0, 0.5}, {9, 0.5}});
       }},
      {"getPoint fails",
       [](auto& c) {
         c.add(paramIdMaxRate, {{0, 0.5}, {9, 0.5}}).pointResult = vst3::kResultFalse;
       }},
      {"null queue", [](auto& c) { c.addNull(); }},
      {"negative queue count",
       [](auto& c) {
         c.add(paramIdMaxRate, {{0, 0.5}, {9, 0.5}});
         c.countOverride = -1;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Processor proc;
    proc.start(48000.0);
    fakehost::ParameterChanges changes;
    k.build(changes);
    EXPECT_EQ(bits(firstRise(proc, &changes)), bits(step(10000.0f)));
    EXPECT_EQ(proc.record()->parameters[0], 10000.0f);
  }
}

// A skipped queue does not stop the ones after it; each phase fetches every queue again, and
// the ID is asked for only once a point qualifies.
TEST(ProcessorParams, QueuesAreReadInOrderInEachPhase) {
  Processor proc;
  proc.start(48000.0);
  fakehost::ParameterChanges changes;
  changes.addNull();
  changes.add(paramIdMaxRate + 1, {{0, 0.0}});
  changes.add(paramIdMaxRate, {{3, 0.25}, {7, 0.5}});
  proc.run({1.0f}, &changes);
  // Before the audio the point at offset 3 does not qualify, so its ID is never asked for.
  const std::vector<std::string> before = {"count", "data 0", "data 1",   "points 1", "point 1 0",
                                           "id 1",  "data 2", "points 2", "point 2 0"};
  const std::vector<std::string> after = {"count",    "data 0",    "data 1",
                                          "points 1", "point 1 0", "data 2",
                                          "points 2", "point 2 1", "id 2"};
  std::vector<std::string> expected = before;
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(changes.calls, expected);
  EXPECT_EQ(proc.record()->parameters[0], 100.0f);
}

TEST(ProcessorParams, FlushCallWithoutBusesAppliesBothPhases) {
  Processor proc;
  proc.start(48000.0);
  proc.run({1.0f});
  const float y = proc.record()->state.y;
  ProcessBlock block({.numSamples = 0, .inputChannels = {}, .outputChannels = {}});
  MaxRateChanges m({{0, 0.25}, {0, 0.5}, {1, 0.75}});
  block.setChanges(m.changes.changes());
  EXPECT_EQ(proc.process(block), vst3::kResultOk);
  EXPECT_EQ(proc.record()->parameters[0], 1000.0f);
  EXPECT_EQ(bits(proc.record()->state.y), bits(y));
  EXPECT_EQ(std::count(m.changes.calls.begin(), m.changes.calls.end(), "id 0"), 2);
}

TEST(ProcessorParams, ChangesApplyWhileSilent) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  proc.setupProcessing(48000.0);
  MaxRateChanges m({{0, 0.5}});
  EXPECT_EQ(proc.run({1.0f}, &m.changes)[0], 0.0f);
  EXPECT_EQ(proc.record()->parameters[0], 100.0f);
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, 1);
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kOutput, 0, 1);
  EXPECT_EQ(bits(firstRise(proc)), bits(step(100.0f)));
}

TEST(ProcessorAudio, InPlaceGivesTheSameOutputAsSeparateBuffers) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
  std::vector<float> input(512);
  for (float& x : input) x = sample(rng);
  std::vector<float> outputs[2];
  for (bool inPlace : {false, true}) {
    Processor proc;
    proc.start(48000.0);
    MaxRateChanges m({{0, 0.9}});
    ProcessBlock block({.numSamples = 512, .inPlace = inPlace});
    block.setInput(input);
    block.setChanges(m.changes.changes());
    proc.process(block);
    ASSERT_EQ(
        block.data()->outputs[0].channelBuffers32[0] == block.data()->inputs[0].channelBuffers32[0],
        inPlace);
    outputs[inPlace] = block.output();
  }
  for (size_t i = 0; i < outputs[0].size(); ++i)
    ASSERT_EQ(bits(outputs[0][i]), bits(outputs[1][i])) << "sample " << i;
}

// Only the first channel of the first bus that has any is used, in each direction; the
// samples after numSamples are never touched.
TEST(ProcessorAudio, UsesTheFirstChannelFoundAndNoMoreThanNumSamples) {
  Processor proc;
  proc.start(48000.0);
  ProcessBlock block({.numSamples = 3, .inputChannels = {0, -1, 2}, .outputChannels = {-1, 2, 1}});
  block.setInput({1.0f, 1.0f, 1.0f}, 2, 0);
  block.setInput({-1.0f, -1.0f, -1.0f}, 2, 1);
  proc.process(block);
  EXPECT_EQ(bits(block.output(1, 0)[2]), bits(3 * step(10000.0f)));
  EXPECT_TRUE(isMarker(block.output(1, 0)[3]));
  EXPECT_TRUE(std::all_of(block.output(1, 1).begin(), block.output(1, 1).end(), isMarker));
  EXPECT_TRUE(std::all_of(block.output(2, 0).begin(), block.output(2, 0).end(), isMarker));
}

TEST(ProcessorAudio, NullOutputPointerStillAdvancesTheLimiter) {
  Processor proc;
  proc.start(48000.0);
  ProcessBlock block({.numSamples = 2});
  block.setInput({1.0f, 1.0f});
  block.setOutputPointer(0, 0, nullptr);
  proc.process(block);
  EXPECT_EQ(bits(proc.record()->state.y), bits(0.41666666f));
}

TEST(ProcessorAudio, NotReadyWritesSilenceToEveryOutputChannel) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  proc.setupProcessing(48000.0);
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, 1);
  proc.c().setActive(proc.component(), 1);
  proc.record()->state.y = 0.25f;
  ProcessBlock block({.numSamples = 5, .inputChannels = {1}, .outputChannels = {2, 0, 3}});
  block.setInput({1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  block.setOutputPointer(2, 1, nullptr);  // skipped, not written through
  EXPECT_EQ(proc.process(block), vst3::kResultOk);
  for (auto [bus, channel] : {std::pair{0, 0}, {0, 1}, {2, 0}, {2, 2}}) {
    const std::vector<float>& out = block.output(bus, channel);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(out[i]), 0u) << bus << "/" << channel << " " << i;
    EXPECT_TRUE(isMarker(out[5]));
  }
  EXPECT_TRUE(std::all_of(block.output(2, 1).begin(), block.output(2, 1).end(), isMarker));
  EXPECT_EQ(block.input()[0], 1.0f);
  EXPECT_EQ(proc.record()->state.y, 0.25f);
}

TEST(ProcessorAudio, NegativeNumSamplesWritesNothing) {
  for (bool ready : {false, true}) {
    Processor proc;
    proc.start(48000.0);
    if (!ready) {
      proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, 0);
      proc.c().setActive(proc.component(), 1);
    }
    ProcessBlock block({.numSamples = 4});
    block.data()->numSamples = -4;
    EXPECT_EQ(proc.process(block), vst3::kResultOk);
    EXPECT_TRUE(std::all_of(block.output().begin(), block.output().end(), isMarker)) << ready;
    EXPECT_EQ(bits(proc.record()->state.y), 0u);
  }
}

// A ready processor given a block it cannot limit writes silence where it can and leaves the
// limiter alone. The previous block's buffers are gone by then; using them would be caught.
TEST(ProcessorAudio, BlockWithoutUsableChannelsIsSilentAndUsesNoOldPointers) {
  struct Case {
    const char* name;
    ProcessBlockLayout layout;
    bool nullInput;
  };
  const Case cases[] = {
      {"no input bus", {.numSamples = 4, .inputChannels = {}, .outputChannels = {1}}, false},
      {"input bus without channels", {.numSamples = 4, .inputChannels = {0}}, false},
      {"null input pointer", {.numSamples = 4}, true},
      {"no output channel", {.numSamples = 4, .outputChannels = {0, -2}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Processor proc;
    proc.start(48000.0);
    {
      auto previous = std::make_unique<ProcessBlock>(ProcessBlockLayout{.numSamples = 4});
      previous->setInput({1.0f, 1.0f, 1.0f, 1.0f});
      proc.process(*previous);
    }
    const float y = proc.record()->state.y;
    ProcessBlock block(k.layout);
    if (k.nullInput) block.setInputPointer(0, 0, nullptr);
    EXPECT_EQ(proc.process(block), vst3::kResultOk);
    EXPECT_EQ(bits(proc.record()->state.y), bits(y));
    if (block.data()->numOutputs > 0 && block.data()->outputs[0].numChannels > 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(block.output()[i]), 0u);
      EXPECT_TRUE(isMarker(block.output()[4]));
    }
  }
}

using fptest::ScopedFpControl;

// Every combination of the flush bits: MXCSR has two, FPCR one.
std::vector<fpControl> flushBitCombinations() {
  std::vector<fpControl> all;
  for (fpControl bits = 0;; bits = (bits - fpFlushBits) & fpFlushBits) {
    all.push_back(bits);
    if (bits == fpFlushBits) return all;
  }
}

constexpr fpControl lowestBit(fpControl mask) { return mask & (~mask + 1); }

// The flush bits are set for the whole call and put back as the caller had them; everything else
// in the register (rounding, masks, flags raised before or during the call) stays as it is.
TEST(ProcessorFlushMode, FlushBitsAreSetForTheCallAndRestoredBothWays) {
  if (!denormalModeIsEmulated()) GTEST_SKIP() << "the flush bits are not emulated here";
  const fpControl base = fpControlRead() & ~(fpFlushBits | fpRoundingBits | fpFlagBits);
  // One exception flag raised before the call (x86-64; AArch64 keeps its flags in FPSR).
  const fpControl raised = lowestBit(fpFlagBits);
  for (fpControl entry : flushBitCombinations()) {
    for (fpControl rounding : {fpControl{0}, lowestBit(fpRoundingBits), fpRoundingBits}) {
      SCOPED_TRACE(std::to_string(entry) + "/" + std::to_string(rounding));
      Processor proc;
      proc.start(48000.0);
      MaxRateChanges m({{0, 0.3}, {5, 0.6}});
      const fpControl before = base | rounding | entry | raised;
      fpControl after = 0;
      {
        ScopedFpControl mode(before);
        proc.run({0.5f, -0.25f, 1.0f}, &m.changes);
        after = fpControlRead();
      }
      EXPECT_EQ(after & fpFlushBits, entry);
      EXPECT_EQ(after & ~(fpFlushBits | fpFlagBits), before & ~(fpFlushBits | fpFlagBits));
      EXPECT_EQ(after & raised, raised);
      // exp() of 0.3 * ln(10000) is inexact: the flag raised in the block stays raised.
      if (fpFlagBits != 0) {
        EXPECT_NE(after & fpFlagBits & ~raised, 0u);
      }
      ASSERT_EQ(m.changes.fpControlAtCount.size(), 2u);
      for (fpControl seen : m.changes.fpControlAtCount) EXPECT_EQ(seen & fpFlushBits, fpFlushBits);
    }
  }
}

// The host's queue functions run inside the call and may change the register themselves; the
// caller's bits still come back, whichever way the host turned them.
TEST(ProcessorFlushMode, CallersBitsComeBackAfterAHostCallbackChangedThem) {
  if (!denormalModeIsEmulated()) GTEST_SKIP() << "the flush bits are not emulated here";
  for (fpControl entry : flushBitCombinations()) {
    SCOPED_TRACE(entry);
    Processor proc;
    proc.start(48000.0);
    MaxRateChanges m({{0, 0.3}, {5, 0.6}});
    const fpControl turned = entry == fpFlushBits ? 0 : fpFlushBits;
    m.changes.slots[0]->onGetPoint = [turned] {
      fpControlWrite((fpControlRead() & ~fpFlushBits) | turned);
    };
    fpControl after = 0;
    {
      ScopedFpControl mode((fpControlRead() & ~fpFlushBits) | entry);
      proc.run({0.5f, -0.25f, 1.0f}, &m.changes);
      after = fpControlRead();
    }
    EXPECT_EQ(after & fpFlushBits, entry);
  }
}

// At an extreme sample rate the sample period is a denormal; inside process it reads as zero,
// so the steps become zero and the output cannot move.
TEST(ProcessorFlushMode, DenormalsAreZeroInsideTheBlock) {
  if (!denormalModeIsEmulated()) GTEST_SKIP() << "the flush bits are not emulated here";
  ScopedFpControl mode(fpControlRead() & ~fpFlushBits);
  Processor proc;
  proc.start(3e38);
  ASSERT_EQ(proc.setState(1.0f), vst3::kResultOk);
  proc.c().setActive(proc.component(), 1);
  ASSERT_EQ(std::fpclassify(proc.record()->coeffs.samplePeriod), FP_SUBNORMAL);
  const std::vector<float> out = proc.run({1.0f, 1.0f});
  EXPECT_EQ(bits(out[0]), 0u);
  EXPECT_EQ(bits(out[1]), 0u);
}

}  // namespace
}  // namespace processortest
