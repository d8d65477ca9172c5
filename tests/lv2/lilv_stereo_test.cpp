// The stereo plug-in of the LV2 bundle through lilv, as hosts load it: its description (ports,
// groups, the same control as the mono plug-in), each channel bit for bit the reference loop
// under the one rate, the channels independent, in-place and reconnected buffers, outputs on
// the other channel's input, and runs that miss a buffer.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dsp/slew_limiter_reference.h"
#include "tests/support/shared_buffers.h"

namespace {

constexpr const char* stereoUri = "https://kelvaris.example/plugins/ratebound-stereo";
constexpr const char* monoUri = "https://kelvaris.example/plugins/ratebound";
constexpr const char* portGroups = "http://lv2plug.in/ns/ext/port-groups#";

// A variable that is set but empty counts as unset, and the build's own bundle is used.
std::string bundlePath() {
  const char* other = getenv("RATEBOUND_TEST_LV2_BUNDLE");
  return other && *other ? other : RATEBOUND_LV2_BUNDLE_DIR;
}

// Comparing bits tells -0 from +0 and lets a NaN equal the same NaN, neither of which == does.
uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

::testing::AssertionResult sameBits(const std::vector<float>& want, const std::vector<float>& got) {
  // Checked first because the loop below indexes both vectors by got's length.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "lengths " << want.size() << " and " << got.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (bitsOf(got[i]) != bitsOf(want[i]))
      return ::testing::AssertionFailure() << "sample " << i << ": " << got[i] << " vs " << want[i];
  return ::testing::AssertionSuccess();
}

// A square wave with noise on top: the level switches between -0.6 and 0.8 every `period` samples.
// The top 24 bits of state fit a float exactly and map to [-1, 1), so samples stay within about
// -0.8 to 1. The unsigned arithmetic wraps by definition, so equal arguments give the same signal
// on each platform.
std::vector<float> testSignal(size_t n, uint32_t seed, size_t period) {
  std::vector<float> x(n);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    x[i] = ((i / period) % 2 ? 0.8f : -0.6f) + 0.2f * noise;
  }
  return x;
}

// One channel's definition: the reference loop from rest, the rate set before each run.
class ChannelReference {
 public:
  explicit ChannelReference(double sampleRate) {
    slewLimSetSampleRate(&c_, static_cast<float>(sampleRate));
    slewLimSetMaxRate(&c_, 10000.0f);
    slewLimResetState(&s_);
  }
  // s_ carries over from call to call, so consecutive blocks continue one signal as the plug-in's
  // runs should. The coefficients must be updated after the rate is set and before the loop uses
  // them.
  std::vector<float> run(const std::vector<float>& x, float rate) {
    slewLimSetMaxRate(&c_, rate);
    slewLimUpdateCoeffs(&c_);
    std::vector<float> y(x.size());
    slewLimRunReference(&c_, &s_, x.data(), y.data(), static_cast<int32_t>(x.size()));
    return y;
  }

 private:
  slewLimCoeffs c_;
  slewLimState s_;
};

// Loads just the one bundle into a fresh lilv world for each test and looks up the stereo plug-in
// and its ports. Instances are locals of the test bodies, so they are freed before TearDown frees
// the world their plug-in belongs to.
class Lv2Stereo : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = lilv_world_new();
    // lilv expects a bundle's URI to end in a slash, as files inside the bundle are resolved
    // against it.
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, (bundlePath() + "/").c_str());
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world_, stereoUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    // Stops here when the plug-in is absent, because portIndex needs plugin_. The order of the
    // symbols below fixes what index_ means: 0 and 1 are the inputs, 2 and 3 the outputs, 4 the
    // control.
    ASSERT_NE(plugin_, nullptr) << "no " << stereoUri << " in " << bundlePath();
    for (const char* symbol : {"in_l", "in_r", "out_l", "out_r", "max_rate"})
      index_.push_back(portIndex(symbol));
  }
  void TearDown() override { lilv_world_free(world_); }

  // A missing symbol is recorded as a failure but does not stop the lookup; UINT32_MAX then holds
  // its place so the later entries of index_ keep their positions.
  uint32_t portIndex(const char* symbol) {
    LilvNode* node = lilv_new_string(world_, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, node);
    lilv_node_free(node);
    EXPECT_NE(port, nullptr) << "no port " << symbol;
    return port ? lilv_port_get_index(plugin_, port) : UINT32_MAX;
  }

  // One instance, its control connected and activated.
  struct Instance {
    // Null if the plug-in refused to instantiate, so tests assert on it before running. The port
    // is given the address of rate, so an Instance must stay where it was built; a copy's rate
    // would not be the one the plug-in reads.
    LilvInstance* instance;
    const std::vector<uint32_t>& index;
    float rate = 10000.0f;
    Instance(Lv2Stereo* t, double sampleRate) : index(t->index_) {
      instance = lilv_plugin_instantiate(t->plugin_, sampleRate, nullptr);
      if (!instance) return;
      lilv_instance_connect_port(instance, index[4], &rate);
      lilv_instance_activate(instance);
    }
    ~Instance() {
      if (!instance) return;
      lilv_instance_deactivate(instance);
      lilv_instance_free(instance);
    }
    // in_l, in_r, out_l, out_r connected as given (null included), then one run.
    void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames) {
      // The const_casts are there because lilv takes a plain void* for input and output ports
      // alike. All four are connected anew on each call, so the buffers of an earlier call may be
      // gone by now.
      lilv_instance_connect_port(instance, index[0], const_cast<float*>(inL));
      lilv_instance_connect_port(instance, index[1], const_cast<float*>(inR));
      lilv_instance_connect_port(instance, index[2], outL);
      lilv_instance_connect_port(instance, index[3], outR);
      lilv_instance_run(instance, frames);
    }
    std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& l,
                                                          const std::vector<float>& r) {
      // -7 lies outside the test signals, so a sample the plug-in failed to write shows up as a
      // mismatch. The frame count comes from l, so r must have the same length.
      std::vector<float> yl(l.size(), -7.0f), yr(r.size(), -7.0f);
      run(l.data(), r.data(), yl.data(), yr.data(), static_cast<uint32_t>(l.size()));
      return {yl, yr};
    }
  };

  // The objects of (subject, predicate) as URIs or strings.
  std::vector<std::string> objects(const LilvNode* subject, const std::string& predicate) {
    LilvNode* p = lilv_new_uri(world_, predicate.c_str());
    LilvNodes* found = lilv_world_find_nodes(world_, subject, p, nullptr);
    std::vector<std::string> out;
    LILV_FOREACH(nodes, i, found) out.push_back(lilv_node_as_string(lilv_nodes_get(found, i)));
    lilv_nodes_free(found);
    lilv_node_free(p);
    // The order in which lilv returns matches is not something to rely on, so callers compare
    // against a list in sorted order.
    std::sort(out.begin(), out.end());
    return out;
  }

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  std::vector<uint32_t> index_;
};

TEST_F(Lv2Stereo, DescribesTwoStereoGroupsAndTheMonoPluginsControl) {
  EXPECT_TRUE(lilv_plugin_verify(plugin_));
  LilvNode* name = lilv_plugin_get_name(plugin_);
  EXPECT_STREQ(lilv_node_as_string(name), "Quillstone slew-rate limiter example (stereo)");
  lilv_node_free(name);
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), 5u);
  // The ports' indices are pinned too, since hosts may store or connect by index: in_l is 0 and
  // max_rate is 4.
  EXPECT_EQ(index_, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
  LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
  LilvNode* output = lilv_new_uri(world_, LV2_CORE__OutputPort);
  LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
  // A port counts only if it has every class listed before the null. Two, two and one add up to
  // the five ports, so none is of another kind.
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin_, audio, input, nullptr), 2u);
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin_, audio, output, nullptr), 2u);
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin_, control, input, nullptr), 1u);

  // Each audio port in its group, as its channel.
  const std::string in = std::string(stereoUri) + "#in", out = std::string(stereoUri) + "#out";
  struct Expected {
    uint32_t index;
    std::string group;
    const char* channel;
  };
  for (const Expected& e : {Expected{0, in, "left"}, Expected{1, in, "right"},
                            Expected{2, out, "left"}, Expected{3, out, "right"}}) {
    SCOPED_TRACE(e.index);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, e.index);
    LilvNode* groupPredicate = lilv_new_uri(world_, (std::string(portGroups) + "group").c_str());
    LilvNodes* groups = lilv_port_get_value(plugin_, port, groupPredicate);
    ASSERT_EQ(lilv_nodes_size(groups), 1u);
    EXPECT_EQ(lilv_node_as_string(lilv_nodes_get_first(groups)), e.group);
    lilv_nodes_free(groups);
    lilv_node_free(groupPredicate);
    LilvNode* designation = lilv_new_uri(world_, LV2_CORE__designation);
    LilvNodes* channels = lilv_port_get_value(plugin_, port, designation);
    ASSERT_EQ(lilv_nodes_size(channels), 1u);
    EXPECT_EQ(lilv_node_as_string(lilv_nodes_get_first(channels)),
              std::string(portGroups) + e.channel);
    lilv_nodes_free(channels);
    lilv_node_free(designation);
  }
  const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
  for (auto [group, kind] : {std::pair{in, "InputGroup"}, std::pair{out, "OutputGroup"}}) {
    LilvNode* node = lilv_new_uri(world_, group.c_str());
    // The expected types are listed in sorted order, as objects() returns them: both InputGroup
    // and OutputGroup come before StereoGroup.
    EXPECT_EQ(objects(node, rdfType), (std::vector<std::string>{std::string(portGroups) + kind,
                                                                std::string(portGroups) + "StereoGroup"}))
        << group;
    lilv_node_free(node);
  }
  EXPECT_EQ(objects(lilv_plugin_get_uri(plugin_), std::string(portGroups) + "mainInput"),
            std::vector<std::string>{in});
  EXPECT_EQ(objects(lilv_plugin_get_uri(plugin_), std::string(portGroups) + "mainOutput"),
            std::vector<std::string>{out});

  // The control is the mono plug-in's: range, default and properties.
  LilvNode* monoNode = lilv_new_uri(world_, monoUri);
  const LilvPlugin* mono = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), monoNode);
  lilv_node_free(monoNode);
  ASSERT_NE(mono, nullptr);
  LilvNode* symbol = lilv_new_string(world_, "max_rate");
  const LilvPort* ours = lilv_plugin_get_port_by_symbol(plugin_, symbol);
  const LilvPort* theirs = lilv_plugin_get_port_by_symbol(mono, symbol);
  lilv_node_free(symbol);
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(theirs, nullptr);
  // Entry 0 is the stereo plug-in's value and entry 1 the mono one's. lilv hands these nodes to
  // the caller, who frees them in the loop below.
  LilvNode *def[2], *min[2], *max[2];
  lilv_port_get_range(plugin_, ours, &def[0], &min[0], &max[0]);
  lilv_port_get_range(mono, theirs, &def[1], &min[1], &max[1]);
  for (LilvNode** n : {def, min, max}) {
    ASSERT_TRUE(n[0] && n[1]);
    EXPECT_EQ(lilv_node_as_float(n[0]), lilv_node_as_float(n[1]));
    lilv_node_free(n[0]);
    lilv_node_free(n[1]);
  }
  LilvNode* logarithmic = lilv_new_uri(world_, "http://lv2plug.in/ns/ext/port-props#logarithmic");
  EXPECT_TRUE(lilv_port_has_property(plugin_, ours, logarithmic));
  lilv_node_free(logarithmic);
  for (LilvNode* n : {audio, input, output, control}) lilv_node_free(n);
}

// Each channel is the reference loop of its own input under the rate of the run, over blocks of
// many lengths; a step on one channel leaves the other as its own input makes it.
TEST_F(Lv2Stereo, EachChannelIsTheReferenceLoopAndTheChannelsAreIndependent) {
  Instance p(this, 48000.0);
  ASSERT_NE(p.instance, nullptr);
  ChannelReference left(48000.0), right(48000.0);
  // Different seeds and periods give the channels unlike signals, so swapped or mixed channels
  // cannot match their references.
  const std::vector<float> xl = testSignal(4000, 1, 97), xr = testSignal(4000, 2, 41);
  const float rates[] = {10000.0f, 50.0f, 1.0f, 733.5f, 10000.0f, 2.0f};
  const size_t blocks[] = {1, 7, 64, 333, 1024, 2571};
  size_t at = 0;
  for (size_t b = 0; b < 6; ++b) {
    SCOPED_TRACE(b);
    // The lengths add up to exactly 4000 (1429 in the first five blocks, then 2571). The limit
    // keeps an edited table from reading past the signal.
    const size_t n = blocks[b] < xl.size() - at ? blocks[b] : xl.size() - at;
    const std::vector<float> bl(xl.begin() + at, xl.begin() + at + n),
        br(xr.begin() + at, xr.begin() + at + n);
    // The control must be written before the run, and the references are given the same rate for
    // the same block.
    p.rate = rates[b];
    const auto [yl, yr] = p.run(bl, br);
    EXPECT_TRUE(sameBits(left.run(bl, rates[b]), yl)) << "left";
    EXPECT_TRUE(sameBits(right.run(br, rates[b]), yr)) << "right";
    at += n;
  }

  // A step on either side of a silent channel: the silent one stays exact +0.
  for (bool stepLeft : {true, false}) {
    SCOPED_TRACE(stepLeft ? "step left" : "step right");
    Instance q(this, 44100.0);
    ASSERT_NE(q.instance, nullptr);
    q.rate = 300.0f;
    const std::vector<float> step(512, 1.0f), silence(512, 0.0f);
    const auto [yl, yr] = stepLeft ? q.run(step, silence) : q.run(silence, step);
    const std::vector<float>& quiet = stepLeft ? yr : yl;
    const std::vector<float>& moved = stepLeft ? yl : yr;
    // Bits of 0 mean +0 exactly; == would also accept -0.
    for (float y : quiet) ASSERT_EQ(bitsOf(y), 0u);
    // At 300 per second and 44100 Hz, a climb from 0 to 1 takes about 147 samples, so the 512
    // cover both the ramp and the settled part.
    EXPECT_TRUE(sameBits(ChannelReference(44100.0).run(step, 300.0f), moved));
  }
}

TEST_F(Lv2Stereo, InPlaceAndReconnectedBuffersContinueBothChannels) {
  Instance p(this, 96000.0);
  ASSERT_NE(p.instance, nullptr);
  p.rate = 3000.0f;
  ChannelReference left(96000.0), right(96000.0);
  const std::vector<float> xl = testSignal(3 * 256, 7, 50), xr = testSignal(3 * 256, 8, 23);
  // The references run all 768 samples in one go while the plug-in takes three blocks of 256, so a
  // state lost at a change of buffers would show.
  const std::vector<float> wantL = left.run(xl, 3000.0f), wantR = right.run(xr, 3000.0f);
  std::vector<float> gotL, gotR;
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE(block);
    std::vector<float> bl(xl.begin() + 256 * block, xl.begin() + 256 * (block + 1)),
        br(xr.begin() + 256 * block, xr.begin() + 256 * (block + 1)), apart(256, 5.0f);
    // Both in place, then each channel in place with the other apart.
    float* outL = block == 2 ? apart.data() : bl.data();
    // Block 0 has both channels in place, block 1 only the left and block 2 only the right. At
    // most one channel uses `apart` in a block, so the two outputs never share a buffer.
    float* outR = block == 1 ? apart.data() : br.data();
    p.run(bl.data(), br.data(), outL, outR, 256);
    // Copied out before the next pass, since the block's buffers end with it.
    gotL.insert(gotL.end(), outL, outL + 256);
    gotR.insert(gotR.end(), outR, outR + 256);
  }
  EXPECT_TRUE(sameBits(wantL, gotL)) << "left";
  EXPECT_TRUE(sameBits(wantR, gotR)) << "right";
}

// The plug-in does not declare lv2:inPlaceBroken, so a host may connect any output to any
// input's memory: an output on the other channel's input, the outputs swapped, one buffer
// feeding both inputs with an output in place, and (a host's error) both outputs on one input,
// which then holds the right channel's output. With the channels' states apart and runs longer
// than the plug-in's copies, each channel is the reference loop of its own input.
TEST_F(Lv2Stereo, OutputsConnectedToTheOtherChannelsInputGiveEachChannelAlone) {
  std::vector<sharedbuffers::Layout> layouts(std::begin(sharedbuffers::layouts),
                                              std::end(sharedbuffers::layouts));
  layouts.push_back({"both outputs on the right input", {0, 1}, {1, 1}, {1, 1}});
  for (const sharedbuffers::Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Instance p(this, 48000.0);
    ASSERT_NE(p.instance, nullptr);
    p.rate = 1200.0f;
    ChannelReference left(48000.0), right(48000.0);
    // The first run moves the left channel and leaves the right one at rest.
    const std::vector<float> first = testSignal(64, 5, 20), rest(64, 0.0f);
    const auto [yl, yr] = p.run(first, rest);
    ASSERT_TRUE(sameBits(left.run(first, 1200.0f), yl));
    ASSERT_TRUE(sameBits(right.run(rest, 1200.0f), yr));

    for (uint32_t frames : {64u, 1000u}) {
      SCOPED_TRACE(frames);
      std::vector<float> buffers[3] = {testSignal(frames, 6, 37), testSignal(frames, 7, 11),
                                       std::vector<float>(frames, 5.0f)};
      const std::vector<float> x[2] = {buffers[l.in[0]], buffers[l.in[1]]};
      p.run(buffers[l.in[0]].data(), buffers[l.in[1]].data(), buffers[l.out[0]].data(),
            buffers[l.out[1]].data(), frames);
      const std::vector<float> want[2] = {left.run(x[0], 1200.0f), right.run(x[1], 1200.0f)};
      EXPECT_TRUE(sameBits(want[l.shows[0]], buffers[l.out[0]])) << "left output";
      EXPECT_TRUE(sameBits(want[l.shows[1]], buffers[l.out[1]])) << "right output";
    }
  }
}

// LV2 has no error to report: a run missing any of the four buffers runs neither channel,
// silences the outputs that are connected, and both channels continue afterwards from where the
// last full run left them.
TEST_F(Lv2Stereo, ARunMissingAnyBufferIsSilenceAndKeepsBothStates) {
  Instance p(this, 48000.0);
  ASSERT_NE(p.instance, nullptr);
  p.rate = 2000.0f;
  ChannelReference left(48000.0), right(48000.0);
  const std::vector<float> xl = testSignal(256, 3, 30), xr = testSignal(256, 4, 70);
  const std::vector<float> firstL(xl.begin(), xl.begin() + 128), firstR(xr.begin(), xr.begin() + 128);
  {
    // A full run first moves both states away from rest, so a later reset to zero would be noticed
    // as well as an advance.
    const auto [yl, yr] = p.run(firstL, firstR);
    ASSERT_TRUE(sameBits(left.run(firstL, 2000.0f), yl));
    ASSERT_TRUE(sameBits(right.run(firstR, 2000.0f), yr));
  }
  std::vector<float> inL(firstL), inR(firstR), outL(128), outR(128);
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    // Refilled on each pass, so zeros left by the previous pass cannot stand in for silence
    // written in this one.
    std::fill(outL.begin(), outL.end(), 3.0f);
    std::fill(outR.begin(), outR.end(), 3.0f);
    p.run(missing == 0 ? nullptr : inL.data(), missing == 1 ? nullptr : inR.data(),
          missing == 2 ? nullptr : outL.data(), missing == 3 ? nullptr : outR.data(), 128);
    // A missing input or a missing opposite output still gives zeros here. Only when this output
    // itself is disconnected must it keep its 3s, which shows that the pointer from the earlier
    // run is no longer written through.
    EXPECT_EQ(outL, std::vector<float>(128, missing == 2 ? 3.0f : 0.0f)) << "left output";
    EXPECT_EQ(outR, std::vector<float>(128, missing == 3 ? 3.0f : 0.0f)) << "right output";
  }
  const std::vector<float> nextL(xl.begin() + 128, xl.end()), nextR(xr.begin() + 128, xr.end());
  // The references were not run during the four incomplete runs, so equality here means those runs
  // moved neither channel's state.
  const auto [yl, yr] = p.run(nextL, nextR);
  EXPECT_TRUE(sameBits(left.run(nextL, 2000.0f), yl)) << "left continues";
  EXPECT_TRUE(sameBits(right.run(nextR, 2000.0f), yr)) << "right continues";
}

TEST_F(Lv2Stereo, ActivateAfterDeactivateRestartsBothChannelsFromZero) {
  Instance p(this, 44100.0);
  ASSERT_NE(p.instance, nullptr);
  p.rate = 2000.0f;
  const std::vector<float> up(2000, 1.0f), down(2000, -1.0f);
  // At 2000 per second a sample moves by about 0.045, so both channels settle at 1 and -1 within
  // 23 samples. Without a restart, the next run would begin at those values.
  p.run(up, down);
  lilv_instance_deactivate(p.instance);
  lilv_instance_activate(p.instance);
  const auto [yl, yr] = p.run(up, down);
  // EXPECT_EQ is exact, so the form of this expression matters: multiplying by the rounded
  // reciprocal can differ in the last bit from 2000.0f / 44100.0f.
  const float step = 2000.0f * (1.0f / 44100.0f);
  EXPECT_EQ(yl[0], step);
  EXPECT_EQ(yr[0], -step);
}

}  // namespace
