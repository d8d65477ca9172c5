// The stereo plug-in of ratebound.clap, beside the mono one in the same file: what a host finds
// when it scans it, each channel limited on its own under the one rate (bit for bit the
// reference loop, with events inside blocks, in place or on the other channel's input, a
// channel's output never moved by the other's input), blocks missing a channel, and the state
// moved between the two plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/clap/reference_run.h"
#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"
#include "tests/support/shared_buffers.h"

namespace claphost {
namespace {

constexpr double sampleRate = testSampleRate;

// One channel's definition: the reference loop from rest, with the steps activation sets.
struct ChannelReference {
  // Coefficients and state are kept apart so that a rate change replaces the first and leaves the
  // second: the output goes on from where it stood.
  slewLimCoeffs c{};
  slewLimState s{};
  explicit ChannelReference(float rate) {
    slewLimSetSampleRate(&c, static_cast<float>(sampleRate));
    setRate(rate);
    slewLimResetState(&s);
  }
  // The update has to follow the new rate, as the loop runs on the coefficients. The constructor
  // sets the sample rate before it calls this, so the first update has both values.
  void setRate(float rate) {
    slewLimSetMaxRate(&c, rate);
    slewLimUpdateCoeffs(&c);
  }
  // One block, limited piece by piece between the (sample, rate) changes.
  std::vector<float> block(const std::vector<float>& x,
                           const std::vector<std::pair<uint32_t, float>>& changes) {
    // done is the first sample not yet limited. Changes at 0, 20 and 40 in 64 samples give runs of
    // 0, 20, 20 and 24 samples, each at the rate set before it. Times must not decrease or exceed
    // x.size(), or the unsigned difference would wrap.
    std::vector<float> y(x.size());
    uint32_t done = 0;
    for (const auto& [at, rate] : changes) {
      slewLimRunReference(&c, &s, x.data() + done, y.data() + done,
                          static_cast<int32_t>(at - done));
      done = at;
      setRate(rate);
    }
    // The rest of the block runs at the last rate. After a change at x.size() this run is empty,
    // and the rate first counts in the next call.
    slewLimRunReference(&c, &s, x.data() + done, y.data() + done,
                        static_cast<int32_t>(x.size() - done));
    return y;
  }
};

// Steps between two levels with some noise: another signal than the other channel's.
std::vector<float> steps(size_t start, size_t n, uint32_t seed) {
  std::vector<float> x(n);
  // A linear congruential generator: the same seed gives the same noise, so a test can rebuild a
  // signal by calling again with equal arguments.
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits, 0 to 16777215, fit a float exactly. Divided by 8388608 and lowered by 1
    // they give noise from -1 to just under 1.
    const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    // The level depends on the absolute sample: 0 to 60 lie around -0.9, 61 to 121 around 0.7, and
    // so on. Passing the position as start therefore keeps the steps in place across blocks, while
    // the noise begins anew from the seed in each call.
    x[i] = (((start + i) / 61) % 2 ? 0.7f : -0.9f) + 0.1f * noise;
  }
  return x;
}

// The feature list ends with a null pointer. Copying into strings makes the comparison go by
// content and order instead of by address. The descriptor must not be null.
std::vector<std::string> featuresOf(const clap::PluginDescriptor* d) {
  std::vector<std::string> features;
  for (const char* const* f = d->features; *f; ++f) features.push_back(*f);
  return features;
}

TEST(ClapStereo, TheFactoryListsItSecondWithItsOwnIdTheStereoNameAndFeatures) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  const clap::PluginFactory* f = module.factory();
  ASSERT_EQ(f->get_plugin_count(f), 2u);
  const clap::PluginDescriptor* mono = f->get_plugin_descriptor(f, 0);
  const clap::PluginDescriptor* d = f->get_plugin_descriptor(f, 1);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_STREQ(d->id, "example.kelvaris.ratebound.stereo");
  EXPECT_STREQ(d->name, "Quillstone slew-rate limiter example (stereo)");
  // The stereo name is tied to the mono one, so renaming one plug-in alone fails here.
  EXPECT_EQ(std::string(d->name), std::string(mono->name) + " (stereo)");
  EXPECT_STREQ(d->vendor, mono->vendor);
  EXPECT_STREQ(d->url, mono->url);
  EXPECT_STREQ(d->version, RATEBOUND_VERSION);
  for (const char* text : {d->manual_url, d->support_url, d->description})
    EXPECT_NE(text, nullptr) << "optional texts are given, if only as \"\"";
  EXPECT_EQ(featuresOf(d), (std::vector<std::string>{"audio-effect", "stereo", "filter"}));

  TestHost host;
  for (auto [id, descriptor] : {std::pair{pluginId, mono}, std::pair{stereoPluginId, d}}) {
    const clap::Plugin* plugin = f->create_plugin(f, host.host(), id);
    ASSERT_NE(plugin, nullptr) << id;
    // Pointers are compared: the instance must refer to the descriptor the factory lists, not to a
    // copy with equal texts.
    EXPECT_EQ(plugin->desc, descriptor) << id;
    plugin->destroy(plugin);
  }
  // One id is longer than the real one, one is cut short and one differs in case, so a comparison
  // by prefix or without regard to case would be caught.
  for (const char* other : {"example.kelvaris.ratebound.stereo2", "example.kelvaris.ratebound.ster",
                            "EXAMPLE.KELVARIS.RATEBOUND.STEREO"})
    EXPECT_EQ(f->create_plugin(f, host.host(), other), nullptr) << other;
}

// The ports of both plug-ins, asked in turn of instances alive side by side.
TEST(ClapStereo, HasOneStereoMainInputAndOutputThatMayShareBuffersBesideTheMonoOnes) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance stereo(module.factory(), host, stereoPluginId);
  Instance mono(module.factory(), host);
  ASSERT_NE(stereo.plugin(), nullptr);
  ASSERT_NE(mono.plugin(), nullptr);
  for (auto [instance, channels, type] : {std::tuple{&stereo, 2u, "stereo"},
                                          std::tuple{&mono, 1u, "mono"}}) {
    const clap::PluginAudioPorts* ports = instance->ports();
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
      SCOPED_TRACE(std::string(type) + (isInput ? " input" : " output"));
      ASSERT_EQ(ports->count(instance->plugin(), isInput), 1u);
      clap::AudioPortInfo info;
      // The record is filled with a nonzero pattern first. The ID and in_place_pair are expected
      // to be 0, and in a zeroed record a field the plug-in forgot would look right.
      std::memset(&info, 0x5a, sizeof info);
      ASSERT_TRUE(ports->get(instance->plugin(), 0, isInput, &info));
      EXPECT_EQ(info.id, 0u);
      EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
      EXPECT_EQ(info.flags, clap::kAudioPortIsMain) << "main, 32-bit only";
      EXPECT_EQ(info.channel_count, channels);
      ASSERT_NE(info.port_type, nullptr);
      EXPECT_STREQ(info.port_type, type);
      // The input and the output port both have ID 0, so 0 here names a real partner and allows
      // in-place processing. CLAP marks the absence of a pair with its invalid ID instead.
      EXPECT_EQ(info.in_place_pair, 0u) << "the opposite port's ID";
      // There is one port in each direction, so index 1 is the first that has to be refused.
      EXPECT_FALSE(ports->get(instance->plugin(), 1, isInput, &info));
    }
  }
}

// One automation lane and the same texts as the mono plug-in, so that a host maps the two alike.
TEST(ClapStereo, OffersTheMonoPluginsExtensionsParameterAndTexts) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance stereo(module.factory(), host, stereoPluginId);
  Instance mono(module.factory(), host);
  ASSERT_NE(stereo.plugin(), nullptr);
  ASSERT_NE(mono.plugin(), nullptr);
  const clap::Plugin* p = stereo.plugin();
  // The extension pointers themselves must be equal: both plug-ins hand out the same tables. The
  // functions behind them have to tell mono from stereo by the plug-in they are passed, as the
  // port test with its different channel counts requires.
  for (const char* id : {"clap.audio-ports", "clap.params", "clap.state"})
    EXPECT_EQ(p->get_extension(p, id), mono.plugin()->get_extension(mono.plugin(), id)) << id;
  for (const char* id : {"clap.note-ports", "clap.gui", "clap.audio-ports-config",
                         "clap.configurable-audio-ports/1", "clap.surround/4", ""})
    EXPECT_EQ(p->get_extension(p, id), nullptr) << id;

  const clap::PluginParams* params = stereo.params();
  ASSERT_EQ(params->count(p), 1u);
  clap::ParamInfo info, monoInfo;
  // Both records get the same pattern, so bytes the plug-in does not write, such as padding or the
  // space behind a text, are equal and memcmp can cover the whole record.
  std::memset(&info, 0x5a, sizeof info);
  std::memset(&monoInfo, 0x5a, sizeof monoInfo);
  ASSERT_TRUE(params->get_info(p, 0, &info));
  ASSERT_TRUE(mono.params()->get_info(mono.plugin(), 0, &monoInfo));
  EXPECT_EQ(info.id, 0x409f3d73u);
  EXPECT_EQ(std::memcmp(&info, &monoInfo, sizeof info), 0) << "the mono plug-in's parameter";
  EXPECT_EQ(stereo.value(), 1.0) << "the default, 10000 units per second";

  for (double v : {0.0, 0.25, 0.5, 0.731, 1.0}) {
    char text[64], monoText[64];
    ASSERT_TRUE(params->value_to_text(p, maxRateId, v, text, sizeof text)) << v;
    ASSERT_TRUE(mono.params()->value_to_text(mono.plugin(), maxRateId, v, monoText, sizeof monoText));
    EXPECT_STREQ(text, monoText) << v;
    // The two start values differ, so conversions that reported success without writing a result
    // would not compare equal.
    double back = -1.0, monoBack = -2.0;
    ASSERT_TRUE(params->text_to_value(p, maxRateId, text, &back)) << text;
    ASSERT_TRUE(mono.params()->text_to_value(mono.plugin(), maxRateId, text, &monoBack));
    EXPECT_EQ(back, monoBack) << text;
  }
}

// Like the mono fixture, with the stereo plug-in: one inactive instance per test, which the test
// activates itself.
class ClapStereoProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.factory()) << module_.error;
    instance_ = std::make_unique<Instance>(module_.factory(), host_, stereoPluginId);
    ASSERT_NE(instance_->plugin(), nullptr);
  }
  // Both channels through separate buffers; the samples behind each block stay untouched.
  std::pair<std::vector<float>, std::vector<float>> process(const std::vector<float>& left,
                                                            const std::vector<float>& right,
                                                            const EventList* events = nullptr,
                                                            int32_t* status = nullptr) {
    // Each channel has four marker samples behind its block. The frame count and the marker loop
    // go by the left channel, so both inputs must have the same length.
    std::vector<float> l(left.size() + 4, 1234.5f), r(right.size() + 4, 1234.5f);
    const int32_t s = instance_->processChannels({left.data(), right.data()}, {l.data(), r.data()},
                                                 static_cast<uint32_t>(left.size()), events);
    if (status) *status = s;
    for (size_t i = left.size(); i < l.size(); ++i) {
      EXPECT_EQ(l[i], 1234.5f) << "written behind the left block";
      EXPECT_EQ(r[i], 1234.5f) << "written behind the right block";
    }
    l.resize(left.size());
    r.resize(right.size());
    return {l, r};
  }

  // The instance is declared last and so destroyed first, while its host and module still exist.
  InitializedModule module_;
  TestHost host_;
  std::unique_ptr<Instance> instance_;
};

// time is the sample within the block, value the normalized parameter value.
struct Scheduled {
  uint32_t time;
  double value;
};

TEST_F(ClapStereoProcess, EachChannelIsTheReferenceLoopWithEventsInsideBlocks) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 4096));
  struct Block {
    uint32_t frames;
    std::vector<Scheduled> events;
  };
  // The blocks stay below the 4096 frames given to activate. After the first one the second runs
  // on at 0.5, and the 0.33 at the end of the 48-sample block is replaced at sample 0 of the next
  // before it limits anything.
  const std::vector<Block> blocks = {
      {64, {{0, 0.3}, {20, 0.9}, {40, 0.5}}},
      {64, {}},
      {1, {{0, 0.1}}},
      {100, {{10, 0.7}, {10, 0.2}, {99, 1.0}}},
      {256, {{1, 0.6}, {128, 0.2}, {255, 0.8}}},
      {48, {{48, 0.33}}},  // at the block's end: governs the next block
      {500, {{0, 0.4}, {250, 0.42}}},
  };
  // One reference per channel, each with its own state, though both get the same changes: the
  // plug-in has one rate for two limiters.
  ChannelReference left(10000.0f), right(10000.0f);
  size_t position = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    // The channels get different signals, so swapped or mixed channels could not pass. position
    // carries both signals on from block to block.
    const std::vector<float> xl = sine(position, blocks[b].frames, 700.0);
    const std::vector<float> xr = steps(position, blocks[b].frames, 3);
    position += blocks[b].frames;
    EventList events;
    std::vector<std::pair<uint32_t, float>> changes;
    for (const Scheduled& e : blocks[b].events) {
      events.value(e.time, e.value);
      changes.push_back({e.time, rateOf(e.value)});
    }
    int32_t status = -1;
    const auto [yl, yr] = process(xl, xr, &events, &status);
    EXPECT_EQ(status, clap::kProcessContinueIfNotQuiet);
    EXPECT_TRUE(sameBits(left.block(xl, changes), yl)) << "left";
    EXPECT_TRUE(sameBits(right.block(xr, changes), yr)) << "right";
  }
}

// A step on one channel leaves the other exactly as its own input makes it: silence stays exact
// silence, and a channel's output is the mono plug-in's for that input alone.
TEST_F(ClapStereoProcess, AStepOnOneChannelLeavesTheOtherAsItsOwnInputMakesIt) {
  // The mono instance limits the quiet channel's input on its own and so gives the output that
  // channel must have, whatever happens beside it.
  TestHost monoHost;
  Instance mono(module_.factory(), monoHost);
  ASSERT_NE(mono.plugin(), nullptr);
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 128));
  ASSERT_TRUE(mono.activate(sampleRate, 1, 128));
  instance_->setNormalized(0.5);
  mono.setNormalized(0.5);
  const std::vector<float> silence(128, 0.0f), step(128, 1.0f);
  const std::vector<std::pair<const char*, bool>> sides = {{"step left", true},
                                                           {"step right", false}};
  for (auto [name, stepLeft] : sides) {
    SCOPED_TRACE(name);
    // In blocks 0 and 1 the other channel is silent and must stay so bit for bit. In block 2 it
    // gets a sine, while the stepped channel keeps its constant input of 1.0.
    for (int block = 0; block < 3; ++block) {
      const std::vector<float> other = block == 2 ? sine(0, 128, 300.0) : silence;
      const auto [yl, yr] = stepLeft ? process(step, other) : process(other, step);
      const std::vector<float>& quiet = stepLeft ? yr : yl;
      const std::vector<float>& moved = stepLeft ? yl : yr;
      std::vector<float> alone(128);
      ASSERT_EQ(mono.process(other.data(), alone.data(), 128), clap::kProcessContinueIfNotQuiet);
      EXPECT_TRUE(sameBits(alone, quiet)) << "the other channel, block " << block;
      if (block < 2) {
        EXPECT_TRUE(sameBits(silence, quiet)) << "exact silence, block " << block;
      }
      EXPECT_GT(moved.back(), 0.0f);
    }
    // Both instances return to rest before the sides change, or the stepped channel's level would
    // carry over into the silence expected next. The rate of 0.5 is not set again and has to
    // survive the reset.
    instance_->plugin()->reset(instance_->plugin());
    mono.plugin()->reset(mono.plugin());
  }
}

TEST_F(ClapStereoProcess, InPlaceBuffersGiveTheSameOutput) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 256));
  instance_->setNormalized(0.4);
  ChannelReference left(rateOf(0.4)), right(rateOf(0.4));
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE(block);
    const std::vector<float> xl = sine(256 * block, 256, 1000.0), xr = steps(256 * block, 256, 9);
    std::vector<float> bl = xl, br = xr, separate(256, 5.0f);
    EventList events;
    // The change differs per block: 0.8, then 0.7, then 0.6 at sample 100. Up to there a block
    // runs at the rate left by the one before, which the references carry along too.
    events.value(100, 0.8 - 0.1 * block);
    // Both in place, then each channel in place with the other apart.
    std::vector<float*> outs = {bl.data(), br.data()};
    // Block 0 leaves both outputs in place, block 1 moves the right one to its own buffer, block 2
    // the left one. The comparisons below pick the buffer by the same block numbers.
    if (block == 1) outs[1] = separate.data();
    if (block == 2) outs[0] = separate.data();
    ASSERT_EQ(instance_->processChannels({bl.data(), br.data()}, outs, 256, &events),
              clap::kProcessContinueIfNotQuiet);
    const std::vector<std::pair<uint32_t, float>> changes = {{100, rateOf(0.8 - 0.1 * block)}};
    EXPECT_TRUE(sameBits(left.block(xl, changes), block == 2 ? separate : bl)) << "left";
    EXPECT_TRUE(sameBits(right.block(xr, changes), block == 1 ? separate : br)) << "right";
  }
}

// A host may hand one buffer to several ports: an output on the other channel's input, the
// outputs swapped, one buffer feeding both inputs with an output in place. With the channels'
// states apart and events inside a block longer than the plug-in's copies, each channel is still
// the reference loop of its own input.
TEST_F(ClapStereoProcess, OutputsOnTheOtherChannelsInputGiveEachChannelAlone) {
  for (const sharedbuffers::Layout& l : sharedbuffers::layouts) {
    SCOPED_TRACE(l.name);
    // A fresh instance per layout starts both channels from rest at the default rate, to match the
    // references made below.
    instance_ = std::make_unique<Instance>(module_.factory(), host_, stereoPluginId);
    ASSERT_TRUE(instance_->activate(sampleRate, 1, 1024));
    instance_->setNormalized(0.5);  // slow enough that both channels slew all along
    ChannelReference left(rateOf(0.5)), right(rateOf(0.5));
    // The first block moves the left channel and leaves the right one at rest.
    const std::vector<float> first = steps(0, 64, 2), rest(64, 0.0f);
    // After this block the left limiter has moved and the right one is still at 0, so a plug-in
    // that exchanged the channels' states would be found out in the next block.
    const auto [yl, yr] = process(first, rest);
    ASSERT_TRUE(sameBits(left.block(first, {}), yl));
    ASSERT_TRUE(sameBits(right.block(rest, {}), yr));

    // A layout names its inputs and outputs as indices into these three buffers: two hold signals,
    // the third is a spare filled with 5.0.
    std::vector<float> buffers[3] = {sine(64, 600, 700.0), steps(64, 600, 3),
                                     std::vector<float>(600, 5.0f)};
    // The inputs are copied before the call, since a layout may let an output overwrite the buffer
    // that one or both of them come from.
    const std::vector<float> xl = buffers[l.in[0]], xr = buffers[l.in[1]];
    EventList events;
    // The changes cut the 600 samples into runs of 100, 300 and 200. An output written in the
    // first run must not turn up as input in a later one when the buffers are shared.
    events.value(100, 0.3);
    events.value(400, 0.6);
    ASSERT_EQ(instance_->processChannels({buffers[l.in[0]].data(), buffers[l.in[1]].data()},
                                         {buffers[l.out[0]].data(), buffers[l.out[1]].data()},
                                         600, &events),
              clap::kProcessContinueIfNotQuiet);
    const std::vector<std::pair<uint32_t, float>> changes = {{100, rateOf(0.3)},
                                                             {400, rateOf(0.6)}};
    EXPECT_TRUE(sameBits(left.block(xl, changes), buffers[l.out[0]])) << "left";
    EXPECT_TRUE(sameBits(right.block(xr, changes), buffers[l.out[1]])) << "right";
  }
}

// A block without either channel is not run: silence on every buffer that exists, an error, the
// block's rate changes applied, and both channels' limiters continue afterwards from where the
// last good block left them.
TEST_F(ClapStereoProcess, ABlockMissingEitherChannelIsSilencedReportedAndKeepsBothStates) {
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 64));
  ChannelReference left(10000.0f), right(10000.0f);
  {
    // This good block leaves both limiters at some level away from rest, the one they must still
    // have after the failing blocks.
    const std::vector<float> xl = sine(0, 64, 900.0), xr = steps(0, 64, 5);
    const auto [yl, yr] = process(xl, xr);
    ASSERT_TRUE(sameBits(left.block(xl, {}), yl));
    ASSERT_TRUE(sameBits(right.block(xr, {}), yr));
  }
  std::vector<float> inL = sine(64, 64, 900.0), inR = steps(64, 64, 5);
  std::vector<float> outL(64), outR(64);
  std::vector<double> out64L(64), out64R(64);
  // The length of in and out becomes the channel count of the record, and a null entry is a
  // channel without a buffer. The port counts are separate, so a complete record can still be
  // declared absent. With out64 the output is offered as 64-bit channels only.
  struct BufferCase {
    const char* name;
    std::vector<float*> in;
    std::vector<float*> out;
    uint32_t inputs = 1, outputs = 1;
    bool out64 = false;
  };
  const std::vector<BufferCase> cases = {
      {"nullLeftInput", {nullptr, inR.data()}, {outL.data(), outR.data()}},
      {"nullRightInput", {inL.data(), nullptr}, {outL.data(), outR.data()}},
      {"nullLeftOutput", {inL.data(), inR.data()}, {nullptr, outR.data()}},
      {"nullRightOutput", {inL.data(), inR.data()}, {outL.data(), nullptr}},
      {"oneInputChannel", {inL.data()}, {outL.data(), outR.data()}},
      {"oneOutputChannel", {inL.data(), inR.data()}, {outL.data()}},
      {"noInputPort", {inL.data(), inR.data()}, {outL.data(), outR.data()}, 0, 1},
      {"noOutputPort", {inL.data(), inR.data()}, {outL.data(), outR.data()}, 1, 0},
      {"output64Only", {inL.data(), inR.data()}, {}, 1, 1, true},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(outL.begin(), outL.end(), 7.0f);
    std::fill(outR.begin(), outR.end(), 7.0f);
    std::fill(out64L.begin(), out64L.end(), 7.0);
    std::fill(out64R.begin(), out64R.end(), 7.0);
    // The case is const, while the buffer records need arrays of pointers that can be written to,
    // so the lists are copied for the call.
    std::vector<float*> in = c.in, out = c.out;
    double* out64[2] = {out64L.data(), out64R.data()};
    const clap::AudioBuffer input{in.data(), nullptr, static_cast<uint32_t>(in.size()), 0, 0};
    // For output64Only the 32-bit array is null and the 64-bit one has two channels; in the other
    // cases it is the reverse, with as many channels as the list has entries.
    clap::AudioBuffer output{c.out64 ? nullptr : out.data(), c.out64 ? out64 : nullptr,
                             c.out64 ? 2u : static_cast<uint32_t>(out.size()), 0, 0};
    EventList events;
    events.value(10, 0.3);
    clap::Process p{};
    p.steady_time = -1;
    p.frames_count = 64;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = c.inputs;
    p.audio_outputs_count = c.outputs;
    p.in_events = events.in();
    EXPECT_EQ(instance_->plugin()->process(instance_->plugin(), &p), clap::kProcessError);
    for (auto [buffer, name] : {std::pair{&outL, "left"}, std::pair{&outR, "right"}}) {
      // A buffer counts as given if the output port exists, is 32-bit and lists that buffer. It
      // must then be silent; otherwise it keeps the 7.0 it was filled with. In nullLeftOutput the
      // right buffer becomes 0 and the left one stays 7, in oneOutputChannel it is the other way
      // round.
      const bool given =
          !c.out64 && c.outputs == 1 &&
          std::find(out.begin(), out.end(), buffer->data()) != out.end();
      EXPECT_EQ(*buffer, std::vector<float>(64, given ? 0.0f : 7.0f)) << name;
    }
    if (c.out64) {
      EXPECT_EQ(out64L, std::vector<double>(64, 0.0));
      EXPECT_EQ(out64R, std::vector<double>(64, 0.0));
    }
    // The change at sample 10 counts although the block was not run.
    EXPECT_EQ(instance_->value(), normalizedOf(rateOf(0.3)));
    // Back to the references' rate of 10000, and to a value from which the next case's event has
    // to move the parameter again.
    instance_->setNormalized(1.0);
  }
  // The same samples as inL and inR. The references skipped the failing blocks, so for them this
  // is the second block, from sample 64 on; a limiter that had run in between would start from
  // another level.
  const std::vector<float> xl = sine(64, 64, 900.0), xr = steps(64, 64, 5);
  const auto [yl, yr] = process(xl, xr);
  EXPECT_TRUE(sameBits(left.block(xl, {}), yl)) << "left continues";
  EXPECT_TRUE(sameBits(right.block(xr, {}), yr)) << "right continues";
}

TEST_F(ClapStereoProcess, ActivationAndResetStartBothChannelsFromZero) {
  instance_->setNormalized(normalizedOf(480.0));
  // About 480 / 48000 = 0.01 per sample, taken from the rate after its trip through the normalized
  // value so that the comparison can be exact.
  const float step = rateOf(normalizedOf(480.0)) * (1.0f / 48000.0f);
  // The inputs pull the channels in opposite directions: the first outputs must be one step up and
  // one step down, which a shared state could not give.
  const std::vector<float> up(32, 1.0f), down(32, -1.0f);
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
  // The first pass runs on the activation above; the later ones reset or reactivate first. The
  // block before has moved the outputs by 32 steps to about 0.32 and -0.32, so a missing return to
  // zero would show at once.
  for (const char* when : {"activated", "reset", "activated again"}) {
    SCOPED_TRACE(when);
    if (std::strcmp(when, "reset") == 0) instance_->plugin()->reset(instance_->plugin());
    if (std::strcmp(when, "activated again") == 0) {
      instance_->deactivate();
      ASSERT_TRUE(instance_->activate(sampleRate, 1, 32));
    }
    const auto [yl, yr] = process(up, down);
    EXPECT_EQ(yl[0], step);
    EXPECT_EQ(yr[0], -step);
  }
}

TEST_F(ClapStereoProcess, AnInactiveInstanceOutputsSilenceOnBothChannelsAndReportsAnError) {
  int32_t status = -1;
  // There is no activate before this call. Both inputs are nonzero, so silence cannot come from
  // passing them through.
  const auto [yl, yr] = process(sine(0, 32, 500.0), steps(0, 32, 1), nullptr, &status);
  EXPECT_EQ(status, clap::kProcessError);
  EXPECT_EQ(yl, std::vector<float>(32, 0.0f));
  EXPECT_EQ(yr, std::vector<float>(32, 0.0f));
}

// The demo's square on the left and silence on the right, at 100 units per second: the VST3
// module's trapezoid on the left, exact silence on the right.
TEST_F(ClapStereoProcess, TheDemoSquareOnTheLeftIsTheVst3TrapezoidAndSilenceStaysSilence) {
  Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  double rate100 = -1.0;
  ASSERT_TRUE(instance_->params()->text_to_value(instance_->plugin(), maxRateId, "100", &rate100));
  ASSERT_TRUE(instance_->activate(sampleRate, 1, 512));
  // Four periods of 2400 samples. In blocks of 512 they make 18 full blocks and a last one of 384.
  std::vector<float> square(9600);
  for (size_t i = 0; i < square.size(); ++i) {
    const double cycles = static_cast<double>(i) * 20.0 / sampleRate;
    square[i] = static_cast<float>(cycles - std::floor(cycles) < 0.5 ? 0.5 : -0.5);
  }
  std::vector<float> left, right;
  for (size_t start = 0; start < square.size(); start += 512) {
    const size_t n = std::min<size_t>(512, square.size() - start);
    const std::vector<float> block(square.begin() + start, square.begin() + start + n);
    EventList events;
    if (start == 0) events.value(0, rate100);
    const auto [yl, yr] = process(block, std::vector<float>(n, 0.0f), &events);
    left.insert(left.end(), yl.begin(), yl.end());
    right.insert(right.end(), yr.begin(), yr.end());
  }
  EXPECT_TRUE(sameBits(vst3.render(square, 512, sampleRate, {rate100}), left));
  // 100 / 48000 per sample reaches 0.5 in 240 steps, which fill samples 0 to 239; at 240 the
  // output equals the input exactly.
  EXPECT_EQ(left[240], 0.5f) << "the ramp reaches the level after 240 samples";
  // The bits are compared because -0.0f equals 0.0f as a number; of the two, only +0 has the bit
  // pattern 0.
  for (float y : right) ASSERT_EQ(std::bit_cast<uint32_t>(y), 0u) << "exact +0 on the right";
}

// A preset is the 4-byte rate in either plug-in, so it moves between them both ways.
TEST(ClapStereo, StateMovesBetweenTheMonoAndTheStereoPluginBothWays) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance mono(module.factory(), host);
  Instance stereo(module.factory(), host, stereoPluginId);
  ASSERT_NE(mono.plugin(), nullptr);
  ASSERT_NE(stereo.plugin(), nullptr);

  OutStream monoDefault, stereoDefault;
  ASSERT_TRUE(mono.state()->save(mono.plugin(), monoDefault.stream()));
  ASSERT_TRUE(stereo.state()->save(stereo.plugin(), stereoDefault.stream()));
  // Before a value is set, both plug-ins must already write the same bytes, so the defaults agree
  // in the stored form too.
  EXPECT_EQ(stereoDefault.bytes, monoDefault.bytes);

  mono.setNormalized(0.3);
  OutStream fromMono;
  ASSERT_TRUE(mono.state()->save(mono.plugin(), fromMono.stream()));
  InStream intoStereo(fromMono.bytes);
  ASSERT_TRUE(stereo.state()->load(stereo.plugin(), intoStereo.stream()));
  EXPECT_EQ(stereo.value(), mono.value());
  OutStream again;
  ASSERT_TRUE(stereo.state()->save(stereo.plugin(), again.stream()));
  // Saving again after the load gives the same bytes, so the rate loses nothing on its way through
  // the other plug-in.
  EXPECT_EQ(again.bytes, fromMono.bytes);
  // The loaded rate runs on both channels.
  ASSERT_TRUE(stereo.activate(sampleRate, 1, 8));
  const std::vector<float> up(8, 1.0f), down(8, -1.0f);
  std::vector<float> yl(8), yr(8);
  ASSERT_EQ(stereo.processChannels({up.data(), down.data()}, {yl.data(), yr.data()}, 8),
            clap::kProcessContinueIfNotQuiet);
  // From rest the first sample is one step of the loaded rate, up on the left and down on the
  // right. Had the load reached only the displayed value, the step would still belong to the
  // default rate.
  const float step = rateOf(0.3) * (1.0f / 48000.0f);
  EXPECT_EQ(yl[0], step);
  EXPECT_EQ(yr[0], -step);
  stereo.deactivate();

  stereo.setNormalized(0.8);
  OutStream fromStereo;
  ASSERT_TRUE(stereo.state()->save(stereo.plugin(), fromStereo.stream()));
  // The state is compared with the bytes of the rate in units per second: what is stored is the
  // rate as a float, not the normalized 0.8.
  EXPECT_EQ(fromStereo.bytes, floatBytes(rateOf(0.8)));
  InStream intoMono(fromStereo.bytes);
  ASSERT_TRUE(mono.state()->load(mono.plugin(), intoMono.stream()));
  EXPECT_EQ(mono.value(), stereo.value());
  // Both instances share this host. Stereo went from its default to 0.3 and mono from 0.3 to 0.8,
  // one rescan each; the saves and the setNormalized calls must not add to the count.
  EXPECT_EQ(host.rescans, 2) << "each load that changed the value told the host";
}

}  // namespace
}  // namespace claphost
