// ratebound-stereo.vst3 from disk, beside ratebound.vst3, as hosts meet it: its catalogue, its
// buses and arrangements, each channel limited on its own under the one rate (bit for bit the
// reference loop of that channel, with parameter changes inside blocks), a channel's output never
// moved by the other's input, in-place and shared buffers, blocks missing a channel, and the state
// moved between the modules.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/support/shared_buffers.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/parameter_changes.h"
#include "tests/vst3/fake_host/process_block.h"
#include "tests/vst3/module_bundle.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"
#include "vst3/abi/uid.h"
#include "vst3/parameters.h"

namespace {

using fakehost::ParamPoint;
using fakehost::ProcessBlock;

constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 64;
constexpr vst3::ParamID maxRateId = 0x409f3d73;

// The stereo bundle beside the mono one (in the build tree, the install folders and the
// release's stage alike), or the one RATEBOUND_TEST_STEREO_BUNDLE names.
const std::string stereoBundleDir = [] {
  const char* other = std::getenv("RATEBOUND_TEST_STEREO_BUNDLE");
  if (other && *other) return std::string(other);
  const std::string& mono = moduletest::bundleDir;
  const size_t slash = mono.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : mono.substr(0, slash + 1)) +
         "ratebound-stereo.vst3";
}();

float plainRate(double normalized) {
  return static_cast<float>(
      ratebound::paramLimit(ratebound::paramIndexMaxRate,
                            ratebound::paramToPlain(ratebound::paramIndexMaxRate, normalized)));
}

std::vector<float> sine(int32_t start, int32_t n, double hz) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    x[static_cast<size_t>(i)] =
        static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * hz * (start + i) / sampleRate));
  return x;
}

// Steps between two levels: another signal than the sine, which every rate below full limits.
std::vector<float> steps(int32_t start, int32_t n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] = ((start + i) / 23) % 2 ? 0.7f : -0.9f;
  return x;
}

::testing::AssertionResult sameBits(const std::vector<float>& expected,
                                    const std::vector<float>& actual) {
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::bit_cast<uint32_t>(expected[i]) != std::bit_cast<uint32_t>(actual[i]))
      return ::testing::AssertionFailure()
             << "sample " << i << ": expected " << expected[i] << ", got " << actual[i];
  return ::testing::AssertionSuccess();
}

// One channel as the module must run it: the reference loop from rest, with the steps that
// activation sets and the change timing of the module's parameter (the point at offset 0 before
// the block, the last point after it, for the next block).
struct ChannelReference {
  slewLimCoeffs c{};
  slewLimState s{};
  ChannelReference() {
    slewLimSetSampleRate(&c, static_cast<float>(sampleRate));
    setRate(10000.0f);
    slewLimResetState(&s);
  }
  void setRate(float rate) {
    slewLimSetMaxRate(&c, rate);
    slewLimUpdateCoeffs(&c);
  }
  std::vector<float> block(const std::vector<float>& x, const std::vector<ParamPoint>& points) {
    if (!points.empty() && points.front().offset == 0) setRate(plainRate(points.front().value));
    std::vector<float> y(x.size());
    slewLimRunReference(&c, &s, x.data(), y.data(), static_cast<int32_t>(x.size()));
    if (!points.empty() && points.back().offset > 0) setRate(plainRate(points.back().value));
    return y;
  }
};

// A processor with its controller, created from a loaded module's own catalogue.
struct Instance {
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;

  explicit Instance(vst3::IPluginFactory3* f) {
    vst3::PClassInfo info{};
    EXPECT_EQ(f->vtbl->getClassInfo(f, 0, &info), vst3::kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(f->vtbl->createInstance(f, info.cid, vst3::iidIComponent.bytes, &obj),
              vst3::kResultOk);
    component = static_cast<vst3::IComponent*>(obj);
    if (!component) return;
    EXPECT_EQ(component->vtbl->initialize(component, nullptr), vst3::kResultOk);
    obj = nullptr;
    component->vtbl->queryInterface(component, vst3::iidIAudioProcessor.bytes, &obj);
    processor = static_cast<vst3::IAudioProcessor*>(obj);
    char controllerCid[16];
    EXPECT_EQ(component->vtbl->getControllerClassId(component, controllerCid), vst3::kResultOk);
    obj = nullptr;
    EXPECT_EQ(f->vtbl->createInstance(f, controllerCid, vst3::iidIEditController.bytes, &obj),
              vst3::kResultOk);
    controller = static_cast<vst3::IEditController*>(obj);
    if (controller) {
      EXPECT_EQ(controller->vtbl->initialize(controller, nullptr), vst3::kResultOk);
    }
  }
  ~Instance() {
    if (controller) {
      controller->vtbl->terminate(controller);
      controller->vtbl->release(controller);
    }
    if (processor) processor->vtbl->release(processor);
    if (component) {
      component->vtbl->terminate(component);
      component->vtbl->release(component);
    }
  }
  bool ok() const { return component && processor && controller; }

  vst3::tresult arrange(vst3::SpeakerArrangement in, vst3::SpeakerArrangement out) {
    return processor->vtbl->setBusArrangements(processor, &in, 1, &out, 1);
  }
  void activate(int32_t maxBlock = blockSize) {
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, sampleRate};
    EXPECT_EQ(processor->vtbl->setupProcessing(processor, &setup), vst3::kResultOk);
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
      EXPECT_EQ(component->vtbl->activateBus(component, vst3::kAudio, dir, 0, 1), vst3::kResultOk);
    EXPECT_EQ(component->vtbl->setActive(component, 1), vst3::kResultOk);
    processor->vtbl->setProcessing(processor, 1);
  }
  // One block of `channels` channels, separate buffers, with the given automation.
  std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& inputs,
                                      const std::vector<ParamPoint>& points = {}) {
    const auto channels = static_cast<int32_t>(inputs.size());
    ProcessBlock block({static_cast<int32_t>(inputs[0].size()), {channels}, {channels}, false});
    for (size_t k = 0; k < inputs.size(); ++k) block.setInput(inputs[k], 0, k);
    fakehost::ParameterChanges changes;
    if (!points.empty()) changes.add(maxRateId, points);
    block.setChanges(changes.changes());
    EXPECT_EQ(processor->vtbl->process(processor, block.data()), vst3::kResultOk);
    std::vector<std::vector<float>> outputs;
    for (size_t k = 0; k < inputs.size(); ++k) {
      std::vector<float>& out = block.output(0, k);
      EXPECT_EQ(std::bit_cast<uint32_t>(out[inputs[k].size()]), ProcessBlock::markerBits)
          << "nothing is written behind the block";
      outputs.emplace_back(out.begin(),
                           out.begin() + static_cast<std::ptrdiff_t>(inputs[k].size()));
    }
    return outputs;
  }
};

// Both bundles, loaded once for the suite as a host loads them.
class StereoModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mono_ = loader::LoadedModule::open(moduletest::bundleDir, &error_);
    if (mono_) stereo_ = loader::LoadedModule::open(stereoBundleDir, &error_);
  }
  static void TearDownTestSuite() {
    stereo_.reset();
    mono_.reset();
  }
  void SetUp() override { ASSERT_TRUE(mono_ && stereo_) << error_; }

  static vst3::IPluginFactory3* mono() { return mono_->factory(); }
  static vst3::IPluginFactory3* stereo() { return stereo_->factory(); }

  static inline std::unique_ptr<loader::LoadedModule> mono_, stereo_;
  static inline std::string error_;
};

// The automation of each block: before the audio, inside it, after it, none.
const std::vector<std::vector<ParamPoint>> automation = {
    {{0, 0.75}}, {{0, 0.25}, {20, 0.9}, {40, 0.5}}, {}, {{10, 0.6}}, {{0, 0.4}, {63, 0.8}},
};

TEST_F(StereoModule, TheCatalogueIsTheMonoOnesWithTheStereoClassesNamesAndSubcategories) {
  const auto stereoProcessor = vst3::makeUid(0x5DA394CA, 0x19004F72, 0x862E743F, 0xB4699B63);
  const auto stereoController = vst3::makeUid(0x09AFE5D5, 0xA17C4683, 0x9319D02B, 0xBD0433EF);
  vst3::PFactoryInfo monoInfo{}, stereoInfo{};
  ASSERT_EQ(mono()->vtbl->getFactoryInfo(mono(), &monoInfo), vst3::kResultOk);
  ASSERT_EQ(stereo()->vtbl->getFactoryInfo(stereo(), &stereoInfo), vst3::kResultOk);
  EXPECT_EQ(std::memcmp(&monoInfo, &stereoInfo, sizeof monoInfo), 0) << "the same vendor";
  ASSERT_EQ(stereo()->vtbl->countClasses(stereo()), 2);

  struct Expected {
    const vst3::Uid& cid;
    const char* name;
    const char16_t* nameW;
    const char* subCategories;
  };
  const Expected expected[2] = {
      {stereoProcessor, "Quillstone slew-rate limiter example (stereo)",
       u"Quillstone slew-rate limiter example (stereo)", "Fx|Stereo"},
      {stereoController, "Quillstone slew-rate limiter example (stereo) Controller",
       u"Quillstone slew-rate limiter example (stereo) Controller", ""},
  };
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("class " + std::to_string(i));
    // Every field but the ID, the name and the subcategories is the mono class's.
    vst3::PClassInfo2 m{}, s{};
    ASSERT_EQ(mono()->vtbl->getClassInfo2(mono(), i, &m), vst3::kResultOk);
    ASSERT_EQ(stereo()->vtbl->getClassInfo2(stereo(), i, &s), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(s.cid, expected[i].cid.bytes, 16), 0);
    EXPECT_STREQ(s.name, expected[i].name);
    EXPECT_STREQ(s.subCategories, expected[i].subCategories);
    std::memcpy(m.cid, s.cid, 16);
    std::strcpy(m.name, s.name);
    std::strcpy(m.subCategories, s.subCategories);
    EXPECT_EQ(std::memcmp(&m, &s, sizeof m), 0);

    vst3::PClassInfoW mw{}, sw{};
    ASSERT_EQ(mono()->vtbl->getClassInfoUnicode(mono(), i, &mw), vst3::kResultOk);
    ASSERT_EQ(stereo()->vtbl->getClassInfoUnicode(stereo(), i, &sw), vst3::kResultOk);
    EXPECT_EQ(std::u16string(sw.name), expected[i].nameW);
    std::memcpy(mw.cid, sw.cid, 16);
    std::memcpy(mw.name, sw.name, sizeof mw.name);
    std::strcpy(mw.subCategories, sw.subCategories);
    EXPECT_EQ(std::memcmp(&mw, &sw, sizeof mw), 0);

    vst3::PClassInfo p{};
    ASSERT_EQ(stereo()->vtbl->getClassInfo(stereo(), i, &p), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(p.cid, expected[i].cid.bytes, 16), 0);
    EXPECT_STREQ(p.name, expected[i].name);
  }

  // Each module creates its own classes only.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      mono()->vtbl->createInstance(mono(), stereoProcessor.bytes, vst3::iidIComponent.bytes, &obj),
      vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  vst3::PClassInfo monoProcessor{};
  ASSERT_EQ(mono()->vtbl->getClassInfo(mono(), 0, &monoProcessor), vst3::kResultOk);
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      stereo()->vtbl->createInstance(stereo(), monoProcessor.cid, vst3::iidIComponent.bytes, &obj),
      vst3::kNoInterface);

  Instance instance(stereo());
  ASSERT_TRUE(instance.ok());
  char controllerCid[16];
  ASSERT_EQ(instance.component->vtbl->getControllerClassId(instance.component, controllerCid),
            vst3::kResultOk);
  EXPECT_EQ(std::memcmp(controllerCid, stereoController.bytes, 16), 0);
}

// The parameter row, its texts and the silence before activation are the mono module's; only the
// full title reads "Maximum rate".
TEST_F(StereoModule, TheParameterAndItsTextsAreTheMonoOnesButForTheFullTitle) {
  Instance m(mono()), s(stereo());
  ASSERT_TRUE(m.ok() && s.ok());
  ASSERT_EQ(s.controller->vtbl->getParameterCount(s.controller), 1);
  vst3::ParameterInfo mi{}, si{};
  ASSERT_EQ(m.controller->vtbl->getParameterInfo(m.controller, 0, &mi), vst3::kResultOk);
  ASSERT_EQ(s.controller->vtbl->getParameterInfo(s.controller, 0, &si), vst3::kResultOk);
  EXPECT_EQ(std::u16string(si.title), u"Maximum rate");
  for (size_t i = 12; i < 128; ++i) EXPECT_EQ(si.title[i], 0) << "unit " << i;
  std::memcpy(mi.title, si.title, sizeof mi.title);
  EXPECT_EQ(std::memcmp(&mi, &si, sizeof mi), 0);

  for (double v : {0.0, 0.1234, 0.5, 0.999, 1.0}) {
    vst3::String128 mt{}, st{};
    ASSERT_EQ(m.controller->vtbl->getParamStringByValue(m.controller, maxRateId, v, mt),
              vst3::kResultOk);
    ASSERT_EQ(s.controller->vtbl->getParamStringByValue(s.controller, maxRateId, v, st),
              vst3::kResultOk);
    EXPECT_EQ(std::u16string(st), std::u16string(mt)) << v;
    EXPECT_EQ(s.controller->vtbl->normalizedParamToPlain(s.controller, maxRateId, v),
              m.controller->vtbl->normalizedParamToPlain(m.controller, maxRateId, v));
    vst3::ParamValue back = -1.0, monoBack = -2.0;
    ASSERT_EQ(s.controller->vtbl->getParamValueByString(s.controller, maxRateId, st, &back),
              vst3::kResultOk);
    ASSERT_EQ(m.controller->vtbl->getParamValueByString(m.controller, maxRateId, mt, &monoBack),
              vst3::kResultOk);
    EXPECT_EQ(back, monoBack);
  }

  // Before setActive(true) both channels are silence, and the limiters wait at rest.
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize, sampleRate};
  ASSERT_EQ(s.processor->vtbl->setupProcessing(s.processor, &setup), vst3::kResultOk);
  const auto silent = s.run({sine(0, blockSize, 900.0), steps(0, blockSize)});
  for (const auto& channel : silent)
    EXPECT_TRUE(sameBits(std::vector<float>(blockSize, 0.0f), channel));
}

TEST_F(StereoModule, BusesAreStereoByDefaultAndFollowTheArrangementAcceptedWhileInactive) {
  Instance s(stereo());
  ASSERT_TRUE(s.ok());
  auto expectChannels = [&](int32_t channels) {
    const vst3::SpeakerArrangement arrangement = channels == 2 ? vst3::kArrStereo : vst3::kArrMono;
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      vst3::BusInfo bus{};
      ASSERT_EQ(s.component->vtbl->getBusInfo(s.component, vst3::kAudio, dir, 0, &bus),
                vst3::kResultOk);
      EXPECT_EQ(bus.channelCount, channels);
      EXPECT_EQ(std::u16string(bus.name), dir == vst3::kInput ? u"Input" : u"Output");
      EXPECT_EQ(bus.busType, vst3::kMain);
      EXPECT_EQ(bus.flags, vst3::kBusDefaultActive);
      vst3::SpeakerArrangement got = 0x1234;
      ASSERT_EQ(s.processor->vtbl->getBusArrangement(s.processor, dir, 0, &got), vst3::kResultOk);
      EXPECT_EQ(got, arrangement);
    }
  };
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
    EXPECT_EQ(s.component->vtbl->getBusCount(s.component, vst3::kAudio, dir), 1);
  EXPECT_EQ(s.component->vtbl->getBusCount(s.component, vst3::kEvent, vst3::kInput), 0);
  expectChannels(2);

  // Each request while inactive, and the channels the buses have after it.
  constexpr vst3::SpeakerArrangement surround = 0x3F;  // 5.1
  const struct {
    vst3::SpeakerArrangement in, out;
    vst3::tresult result;
    int32_t channels;
  } requests[] = {
      {vst3::kArrMono, vst3::kArrMono, vst3::kResultOk, 1},
      {vst3::kArrStereo, vst3::kArrMono, vst3::kResultFalse, 1},
      {vst3::kArrStereo, vst3::kArrStereo, vst3::kResultOk, 2},
      {vst3::kArrMono, vst3::kArrStereo, vst3::kResultFalse, 2},
      {vst3::kArrStereo, vst3::kArrMono, vst3::kResultFalse, 2},
      {surround, surround, vst3::kResultFalse, 2},
      {0, 0, vst3::kResultFalse, 2},  // no speakers
      {1, 1, vst3::kResultFalse, 2},  // the left speaker alone
  };
  for (const auto& r : requests) {
    SCOPED_TRACE("in " + std::to_string(r.in) + " out " + std::to_string(r.out));
    EXPECT_EQ(s.arrange(r.in, r.out), r.result);
    expectChannels(r.channels);
  }
  vst3::SpeakerArrangement two[2] = {vst3::kArrStereo, vst3::kArrStereo};
  EXPECT_EQ(s.processor->vtbl->setBusArrangements(s.processor, two, 2, two, 1), vst3::kResultFalse);
  EXPECT_EQ(s.processor->vtbl->setBusArrangements(s.processor, two, 1, two, 0), vst3::kResultFalse);
  EXPECT_EQ(s.processor->vtbl->setBusArrangements(s.processor, two, -1, two, 1),
            vst3::kInvalidArgument);
  expectChannels(2);

  // Active, the processor keeps its channels; after setActive(false) it takes mono again.
  s.activate();
  EXPECT_EQ(s.arrange(vst3::kArrMono, vst3::kArrMono), vst3::kResultFalse);
  expectChannels(2);
  EXPECT_EQ(s.arrange(vst3::kArrStereo, vst3::kArrStereo), vst3::kResultOk) << "no change";
  EXPECT_EQ(s.component->vtbl->setActive(s.component, 0), vst3::kResultOk);
  EXPECT_EQ(s.arrange(vst3::kArrMono, vst3::kArrMono), vst3::kResultOk);
  expectChannels(1);
}

// Stereo, and the stereo module on a mono track: every channel the reference loop of its own input.
TEST_F(StereoModule, EachChannelIsTheReferenceLoopOfItsInputWithChangesInsideBlocks) {
  for (int32_t channels : {2, 1}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    Instance s(stereo());
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(channels == 2 ? s.arrange(vst3::kArrStereo, vst3::kArrStereo)
                            : s.arrange(vst3::kArrMono, vst3::kArrMono),
              vst3::kResultOk);
    s.activate();
    std::vector<ChannelReference> reference(static_cast<size_t>(channels));
    bool limited = false;
    for (size_t b = 0; b < automation.size(); ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      const int32_t start = static_cast<int32_t>(b) * blockSize;
      std::vector<std::vector<float>> inputs = {sine(start, blockSize, 1000.0),
                                                steps(start, blockSize)};
      inputs.resize(static_cast<size_t>(channels));
      const auto outputs = s.run(inputs, automation[b]);
      for (size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("channel " + std::to_string(k));
        EXPECT_TRUE(sameBits(reference[k].block(inputs[k], automation[b]), outputs[k]));
        limited = limited || outputs[k] != inputs[k];
      }
    }
    EXPECT_TRUE(limited) << "the signals were chosen to exceed the rates they meet";
  }
}

// The right channel fed two different signals: the left channel's output is the same both times.
TEST_F(StereoModule, OneChannelsInputNeverMovesTheOthersOutput) {
  for (size_t fixed : {0u, 1u}) {
    SCOPED_TRACE("fixed channel " + std::to_string(fixed));
    std::vector<std::vector<float>> seen[2];
    for (int variant = 0; variant < 2; ++variant) {
      Instance s(stereo());
      ASSERT_TRUE(s.ok());
      s.activate();
      for (size_t b = 0; b < automation.size(); ++b) {
        const int32_t start = static_cast<int32_t>(b) * blockSize;
        std::vector<std::vector<float>> inputs(2);
        inputs[fixed] = sine(start, blockSize, 700.0);
        inputs[1 - fixed] =
            variant == 0 ? steps(start, blockSize) : std::vector<float>(blockSize, 0.0f);
        seen[variant].push_back(s.run(inputs, automation[b])[fixed]);
      }
    }
    for (size_t b = 0; b < automation.size(); ++b)
      EXPECT_TRUE(sameBits(seen[0][b], seen[1][b])) << "block " << b;
  }
}

// In place, and the buffers hosts share across channels (an output on the other channel's input,
// the outputs swapped, one buffer feeding both inputs), in a block longer than the copies the
// core takes of aliased inputs and with a change inside it: each channel is still the reference
// loop of its own input as the block began.
TEST_F(StereoModule, InPlaceAndSharedBuffersGiveEachChannelItsOwnInput) {
  std::vector<sharedbuffers::Layout> layouts = {{"in place", {0, 1}, {0, 1}}};
  layouts.insert(layouts.end(), std::begin(sharedbuffers::layouts),
                 std::end(sharedbuffers::layouts));
  constexpr int32_t frames = 600;
  for (const sharedbuffers::Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Instance s(stereo());
    ASSERT_TRUE(s.ok());
    s.activate(1024);
    ChannelReference reference[2];
    // The first block, apart, moves the left channel and leaves the right one at rest.
    const std::vector<ParamPoint> slow = {{0, 0.5}};
    const std::vector<float> first = steps(0, blockSize), rest(blockSize, 0.0f);
    const auto y = s.run({first, rest}, slow);
    ASSERT_TRUE(sameBits(reference[0].block(first, slow), y[0]));
    ASSERT_TRUE(sameBits(reference[1].block(rest, slow), y[1]));

    std::vector<float> buffers[3] = {sine(blockSize, frames, 700.0), steps(blockSize + 5, frames),
                                     std::vector<float>(frames, 5.0f)};
    const std::vector<float> x[2] = {buffers[l.in[0]], buffers[l.in[1]]};
    ProcessBlock block({frames, {2}, {2}, false});
    for (size_t k = 0; k < 2; ++k) {
      block.setInputPointer(0, k, buffers[l.in[k]].data());
      block.setOutputPointer(0, k, buffers[l.out[k]].data());
    }
    const std::vector<ParamPoint> points = {{0, 0.3}, {300, 0.6}};
    fakehost::ParameterChanges changes;
    changes.add(maxRateId, points);
    block.setChanges(changes.changes());
    ASSERT_EQ(s.processor->vtbl->process(s.processor, block.data()), vst3::kResultOk);
    for (size_t k = 0; k < 2; ++k)
      EXPECT_TRUE(sameBits(reference[k].block(x[k], points), buffers[l.out[k]])) << "channel " << k;
  }
}

// A channel's input or output pointer missing, or the bus that should carry it: silence on every
// output buffer there is, and both limiters as they were, so that the next block continues from
// them.
TEST_F(StereoModule, ABlockMissingAChannelBufferIsSilenceAndKeepsBothLimiters) {
  enum Missing {
    inputLeft,
    inputRight,
    outputLeft,
    outputRight,
    oneInputChannel,
    oneOutputChannel,
    noInputBus,
    noOutputBus,
    noInputPointers
  };
  for (Missing missing : {inputLeft, inputRight, outputLeft, outputRight, oneInputChannel,
                          oneOutputChannel, noInputBus, noOutputBus, noInputPointers}) {
    SCOPED_TRACE("case " + std::to_string(missing));
    Instance s(stereo());
    ASSERT_TRUE(s.ok());
    s.activate();
    ChannelReference reference[2];
    auto inputsAt = [](int32_t start) {
      return std::vector<std::vector<float>>{sine(start, blockSize, 1000.0),
                                             steps(start, blockSize)};
    };
    const auto first = s.run(inputsAt(0), {{0, 0.3}});
    for (size_t k = 0; k < 2; ++k)
      ASSERT_TRUE(sameBits(reference[k].block(inputsAt(0)[k], {{0, 0.3}}), first[k]));

    const int32_t ins = missing == oneInputChannel ? 1 : 2;
    const int32_t outs = missing == oneOutputChannel ? 1 : 2;
    ProcessBlock block(
        {blockSize, missing == noInputBus ? std::vector<int32_t>{} : std::vector<int32_t>{ins},
         missing == noOutputBus ? std::vector<int32_t>{} : std::vector<int32_t>{outs}, false});
    if (missing != noInputBus)
      for (size_t k = 0; k < static_cast<size_t>(ins); ++k)
        block.setInput(inputsAt(blockSize)[k], 0, k);
    if (missing == inputLeft) block.setInputPointer(0, 0, nullptr);
    if (missing == inputRight) block.setInputPointer(0, 1, nullptr);
    if (missing == outputLeft) block.setOutputPointer(0, 0, nullptr);
    if (missing == outputRight) block.setOutputPointer(0, 1, nullptr);
    if (missing == noInputPointers) block.data()->inputs[0].channelBuffers32 = nullptr;
    ASSERT_EQ(s.processor->vtbl->process(s.processor, block.data()), vst3::kResultOk);
    if (missing != noOutputBus) {
      for (size_t k = 0; k < static_cast<size_t>(outs); ++k) {
        if ((missing == outputLeft && k == 0) || (missing == outputRight && k == 1)) continue;
        const std::vector<float>& out = block.output(0, k);
        EXPECT_TRUE(
            sameBits(std::vector<float>(blockSize, 0.0f), {out.begin(), out.begin() + blockSize}))
            << "output " << k;
        EXPECT_EQ(std::bit_cast<uint32_t>(out[blockSize]), ProcessBlock::markerBits);
      }
    }

    // The next whole block continues from the first one's ends, as if the broken one never came.
    const auto next = s.run(inputsAt(2 * blockSize));
    for (size_t k = 0; k < 2; ++k)
      EXPECT_TRUE(sameBits(reference[k].block(inputsAt(2 * blockSize)[k], {}), next[k]))
          << "channel " << k;
  }
}

// The state is the same 4 bytes in both modules, so either takes the other's, processor and
// controller alike, and runs at the rate it names.
TEST_F(StereoModule, TheStateMovesBetweenTheMonoAndTheStereoModuleBothWays) {
  for (bool fromMono : {true, false}) {
    SCOPED_TRACE(fromMono ? "mono to stereo" : "stereo to mono");
    Instance m(mono()), s(stereo());
    ASSERT_TRUE(m.ok() && s.ok());
    Instance& from = fromMono ? m : s;
    Instance& to = fromMono ? s : m;
    const std::vector<ParamPoint> change = {{0, 0.37}};
    from.activate();
    from.run(fromMono
                 ? std::vector<std::vector<float>>{sine(0, blockSize, 500.0)}
                 : std::vector<std::vector<float>>{sine(0, blockSize, 500.0), steps(0, blockSize)},
             change);

    fakehost::MemoryStream state;
    ASSERT_EQ(from.component->vtbl->getState(from.component, state.stream()), vst3::kResultOk);
    EXPECT_EQ(state.bytes, fakehost::floatBytes(plainRate(0.37)));
    state.position = 0;
    ASSERT_EQ(to.component->vtbl->setState(to.component, state.stream()), vst3::kResultOk);
    state.position = 0;
    ASSERT_EQ(to.controller->vtbl->setComponentState(to.controller, state.stream()),
              vst3::kResultOk);
    EXPECT_EQ(to.controller->vtbl->getParamNormalized(to.controller, maxRateId),
              ratebound::paramToNormalized(ratebound::paramIndexMaxRate, plainRate(0.37)));
    fakehost::MemoryStream back;
    ASSERT_EQ(to.component->vtbl->getState(to.component, back.stream()), vst3::kResultOk);
    EXPECT_EQ(back.bytes, state.bytes);

    // It runs at that rate on every channel it has.
    to.activate();
    std::vector<std::vector<float>> inputs = {steps(0, blockSize), sine(0, blockSize, 800.0)};
    if (!fromMono) inputs.resize(1);
    const auto outputs = to.run(inputs);
    for (size_t k = 0; k < inputs.size(); ++k) {
      ChannelReference reference;
      reference.setRate(plainRate(0.37));
      EXPECT_TRUE(sameBits(reference.block(inputs[k], {}), outputs[k])) << "channel " << k;
    }
  }
}

}  // namespace
