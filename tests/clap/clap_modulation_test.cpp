// The host's modulation of the rate through ratebound.clap: an amount on the 0..1 scale added to
// the value at its sample, bit for bit the reference at the rate each sample should have, held
// within the range, ignored for single voices, and never seen by get_value, the texts or the
// state; it stays through reset, re-activation and state loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/reference_run.h"
#include "tests/clap/test_host.h"

namespace claphost {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The rate that runs for a value, as get_value reports it, under a modulation amount.
float modulated(double value, double amount) {
  return rateOf(std::clamp(value + amount, 0.0, 1.0));
}

// What get_value reports after a value event carrying `normalized`.
double reported(double normalized) { return normalizedOf(rateOf(normalized)); }

std::vector<float> run(Instance& instance, const std::vector<float>& x,
                       const EventList* events = nullptr) {
  std::vector<float> y(x.size(), 1234.5f);
  EXPECT_EQ(instance.process(x.data(), y.data(), static_cast<uint32_t>(x.size()), events),
            clap::kProcessContinueIfNotQuiet);
  return y;
}

class ClapModulation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.factory()) << module_.error;
    instance_ = std::make_unique<Instance>(module_.factory(), host_);
    ASSERT_NE(instance_->plugin(), nullptr);
  }
  void flushMod(double amount) {
    EventList events;
    events.mod(0, amount);
    instance_->params()->flush(instance_->plugin(), events.in(), nullptr);
  }
  // The first block after activation or reset, a step to 1: its slope is the rate that runs.
  ::testing::AssertionResult runsAt(float rate) {
    const std::vector<float> one(48, 1.0f);
    Reference reference(rate);
    return sameBits(referenceBlock(reference, one, {}), run(*instance_, one));
  }

  InitializedModule module_;
  TestHost host_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(ClapModulation, TheMonoAndStereoRatesAreModulatableForAllVoicesOnly) {
  for (const char* id : {pluginId, stereoPluginId}) {
    Instance instance(module_.factory(), host_, id);
    ASSERT_NE(instance.plugin(), nullptr) << id;
    clap::ParamInfo info{};
    ASSERT_TRUE(instance.params()->get_info(instance.plugin(), 0, &info));
    EXPECT_EQ(info.flags, clap::kParamIsAutomatable | clap::kParamIsModulatable) << id;
  }
}

struct Scheduled {
  bool mod;  // a modulation amount, else a value
  uint32_t time;
  double number;
};
Scheduled V(uint32_t time, double value) { return {false, time, value}; }
Scheduled M(uint32_t time, double amount) { return {true, time, amount}; }

// Values and modulations in any mix, inside blocks and at their edges, on every channel of the
// mono and the stereo plug-in: each sample is the reference's at the mapping of the value plus
// the latest amount, and get_value shows the value alone.
TEST_F(ClapModulation, AmountsTakeEffectAtTheirSampleOnTopOfTheValue) {
  struct Block {
    uint32_t frames;
    std::vector<Scheduled> events;
  };
  const std::vector<Block> blocks = {
      {64, {V(0, 0.5), M(0, 0.1), M(20, -0.2), V(40, 0.3), M(63, 0.25)}},
      {64, {}},                              // the amount stays
      {32, {M(0, 0.0), M(0, 0.4), V(0, 0.2)}},  // one time: list order
      {48, {M(48, -0.1)}},                   // at the block's end: governs the next block
      {40, {}},
      {100, {M(10, 2.0), V(30, 0.8), M(50, -3.0), M(70, inf), M(80, -inf), M(90, nan)}},
      {16, {M(1000, 0.05), M(UINT32_MAX, 0.07)}},  // beyond the block: at its end
      {64, {V(5, 0.9), M(6, -0.05), V(7, 0.6), V(8, nan), M(9, 0.39999), M(63, -0.59999)}},
      {1, {M(0, 1e300)}},
      {8, {V(0, 0.0), M(0, 0.0)}},           // a modulator taken off
  };
  for (size_t channels : {1, 2}) {
    SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
    Instance instance(module_.factory(), host_, channels == 1 ? pluginId : stereoPluginId);
    ASSERT_NE(instance.plugin(), nullptr);
    ASSERT_TRUE(instance.activate(testSampleRate, 1, 4096));
    std::vector<Reference> references(channels, Reference(10000.0f));
    double value = 1.0, amount = 0.0;
    size_t position = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      const uint32_t frames = blocks[b].frames;
      EventList events;
      std::vector<Change> changes;
      for (const Scheduled& e : blocks[b].events) {
        if (e.mod)
          events.mod(e.time, e.number);
        else
          events.value(e.time, e.number);
        if (std::isnan(e.number)) continue;
        if (e.mod)
          amount = e.number;
        else
          value = reported(e.number);
        changes.push_back({std::min(e.time, frames), modulated(value, amount)});
      }
      std::vector<std::vector<float>> x, y;
      std::vector<const float*> in;
      std::vector<float*> out;
      for (size_t k = 0; k < channels; ++k) {
        x.push_back(sine(position, frames, 700.0 + 900.0 * static_cast<double>(k)));
        y.emplace_back(frames, 1234.5f);
      }
      for (size_t k = 0; k < channels; ++k) {
        in.push_back(x[k].data());
        out.push_back(y[k].data());
      }
      position += frames;
      ASSERT_EQ(instance.processChannels(in, out, frames, &events),
                clap::kProcessContinueIfNotQuiet);
      for (size_t k = 0; k < channels; ++k)
        EXPECT_TRUE(sameBits(referenceBlock(references[k], x[k], changes), y[k])) << "channel " << k;
      EXPECT_EQ(instance.value(), value);
    }
  }
}

clap::EventParamMod withAddress(int32_t note, int16_t port, int16_t channel, int16_t key) {
  clap::EventParamMod e = paramMod(5, -0.4);
  e.note_id = note;
  e.port_index = port;
  e.channel = channel;
  e.key = key;
  return e;
}

// An effect has no voices: modulation of one note, key, channel or port does not apply, nor does
// anything that is not a whole modulation event of the rate.
TEST_F(ClapModulation, ModulationOfOneVoiceOrOfNoRateIsIgnored) {
  struct Case {
    const char* name;
    clap::EventParamMod event;
    uint32_t bytes;
  };
  clap::EventParamMod otherId = paramMod(5, -0.4, maxRateId + 1);
  clap::EventParamMod otherSpace = paramMod(5, -0.4);
  otherSpace.header.space_id = 3;
  clap::EventParamMod tooShort = paramMod(5, -0.4);
  tooShort.header.size = 48;
  const std::vector<Case> cases = {
      {"noteId", withAddress(0, -1, -1, -1), sizeof(clap::EventParamMod)},
      {"port", withAddress(-1, 0, -1, -1), sizeof(clap::EventParamMod)},
      {"channel", withAddress(-1, -1, 1, -1), sizeof(clap::EventParamMod)},
      {"key", withAddress(-1, -1, -1, 60), sizeof(clap::EventParamMod)},
      {"allAddressed", withAddress(12, 0, 0, 64), sizeof(clap::EventParamMod)},
      {"otherParameter", otherId, sizeof(clap::EventParamMod)},
      {"otherSpace", otherSpace, sizeof(clap::EventParamMod)},
      {"tooShort", tooShort, 48},
  };
  ASSERT_TRUE(instance_->activate(testSampleRate, 1, 64));
  instance_->setNormalized(0.5);
  Reference reference(rateOf(0.5));
  size_t position = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventList events;
    events.raw(&c.event, c.bytes);
    const std::vector<float> x = sine(position, 64, 2000.0);
    position += 64;
    EXPECT_TRUE(sameBits(referenceBlock(reference, x, {}), run(*instance_, x, &events)));
    instance_->params()->flush(instance_->plugin(), events.in(), nullptr);
  }
  const std::vector<float> x = sine(position, 64, 2000.0);
  EXPECT_TRUE(sameBits(referenceBlock(reference, x, {}), run(*instance_, x))) << "after flushes";
}

std::string textOf(const Instance& instance, double value) {
  char text[64] = {};
  if (!instance.params()->value_to_text(instance.plugin(), maxRateId, value, text, sizeof text))
    return "(refused)";
  return text;
}

std::vector<unsigned char> saved(const Instance& instance) {
  OutStream out;
  EXPECT_TRUE(instance.state()->save(instance.plugin(), out.stream()));
  return out.bytes;
}

// get_value, its text and the state are the value's alone, however the host modulates it through
// process or flush, active or not; nothing of it is reported to the host as a change. A state
// loaded under modulation takes the value and keeps the amount.
TEST_F(ClapModulation, LeavesTheValueItsTextAndTheStateAloneAndOutlivesAStateLoad) {
  ASSERT_TRUE(instance_->activate(testSampleRate, 1, 64));
  flushMod(0.3);
  EventList events;
  events.value(0, 0.4);
  events.mod(10, -0.2);
  events.mod(30, 0.15);
  run(*instance_, sine(0, 64), &events);
  const std::string text = textOf(*instance_, reported(0.4));
  EXPECT_EQ(instance_->value(), reported(0.4));
  EXPECT_EQ(textOf(*instance_, instance_->value()), text);
  EXPECT_EQ(saved(*instance_), floatBytes(rateOf(0.4)));
  flushMod(-0.6);
  instance_->deactivate();
  flushMod(0.2);
  EXPECT_EQ(instance_->value(), reported(0.4));
  EXPECT_EQ(textOf(*instance_, instance_->value()), text);
  EXPECT_EQ(saved(*instance_), floatBytes(rateOf(0.4)));
  EXPECT_EQ(host_.rescans, 0);
  EXPECT_EQ(host_.otherCalls, 0);

  // Loaded inactive, then active: the loaded rate runs under the amount of the latest event.
  for (float rate : {300.0f, 40.0f}) {
    SCOPED_TRACE(rate);
    InStream in(floatBytes(rate));
    ASSERT_TRUE(instance_->state()->load(instance_->plugin(), in.stream()));
    if (rate == 300.0f) {
      ASSERT_TRUE(instance_->activate(testSampleRate, 1, 64));
    } else {
      instance_->plugin()->reset(instance_->plugin());
    }
    EXPECT_TRUE(runsAt(modulated(normalizedOf(rate), 0.2)));
    EXPECT_EQ(instance_->value(), normalizedOf(rate));
    EXPECT_EQ(saved(*instance_), floatBytes(rate));
  }
}

// The amount set by flush while inactive runs once active, and neither reset nor another
// activation clears it (a host resends only a changed one); a new instance has none.
TEST_F(ClapModulation, TheAmountStaysThroughResetAndReactivationUntilTheNextOne) {
  instance_->setNormalized(0.5);
  flushMod(-0.25);
  const float modulatedRate = modulated(reported(0.5), -0.25);
  ASSERT_NE(modulatedRate, rateOf(0.5));
  ASSERT_TRUE(instance_->activate(testSampleRate, 1, 64));
  EXPECT_TRUE(runsAt(modulatedRate)) << "activated";
  instance_->plugin()->reset(instance_->plugin());
  EXPECT_TRUE(runsAt(modulatedRate)) << "reset";
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(testSampleRate, 1, 64));
  EXPECT_TRUE(runsAt(modulatedRate)) << "activated again";
  instance_->plugin()->stop_processing(instance_->plugin());
  ASSERT_TRUE(instance_->plugin()->start_processing(instance_->plugin()));
  instance_->plugin()->reset(instance_->plugin());
  EXPECT_TRUE(runsAt(modulatedRate)) << "processing restarted";

  flushMod(0.0);
  instance_->plugin()->reset(instance_->plugin());
  EXPECT_TRUE(runsAt(rateOf(0.5))) << "the modulator taken off";

  flushMod(0.3);
  Instance fresh(module_.factory(), host_);
  ASSERT_NE(fresh.plugin(), nullptr);
  fresh.setNormalized(0.5);
  ASSERT_TRUE(fresh.activate(testSampleRate, 1, 64));
  const std::vector<float> one(48, 1.0f);
  Reference reference(rateOf(0.5));
  EXPECT_TRUE(sameBits(referenceBlock(reference, one, {}), run(fresh, one))) << "a new instance";
}

}  // namespace
}  // namespace claphost
