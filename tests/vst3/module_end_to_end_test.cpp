// One plug-in instance from disk to shutdown, in the order a host goes: load the bundle, read the
// catalogue, create and connect processor and controller, configure, process automated audio,
// and take everything down again. The output is compared with the limiter run directly.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/slew_limiter.h"
#include "tests/vst3/fake_host/component_handler.h"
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

// The host context handed to initialize: an object that offers no interface.
struct HostContext {
  // The table pointer is the first and only member, which is what lets the test pass the address
  // of this record as an FUnknown.
  const vst3::FUnknownVtbl* vtbl;
};
// Both counting functions return a constant 1: the context lives on the test's stack, and no
// release may free it.
const vst3::FUnknownVtbl hostContextVtbl = {
    [](vst3::FUnknown*, const char*, void** obj) {
      *obj = nullptr;
      return vst3::kNoInterface;
    },
    [](vst3::FUnknown*) { return 1u; },
    [](vst3::FUnknown*) { return 1u; },
};

constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 64;
// Written out as a number, so an ID changed in the plug-in would no longer match the one the test
// sends.
constexpr vst3::ParamID maxRateId = 0x409f3d73;

// The automation of each block, and the rates that the processor must apply: the point at
// offset 0 before the block, the last point after it (so for the next block).
const std::vector<std::vector<fakehost::ParamPoint>> automation = {
    {{0, 0.75}},
    {{0, 0.25}, {20, 0.9}, {40, 0.5}},
    {},
    {{10, 0.6}},
};

// Converts to the plain range, limits, and narrows to float last, since the limiter and the saved
// state both hold floats. The expected output and the expected state go through this one function
// and so agree to the bit.
float plainRate(double normalized) {
  return static_cast<float>(
      ratebound::paramLimit(ratebound::paramIndexMaxRate,
                            ratebound::paramToPlain(ratebound::paramIndexMaxRate, normalized)));
}

// The phase follows the absolute sample number, so consecutive blocks join without a jump: block 1
// starts at sample 64. A period is 48000 / 1000 = 48 samples, and the steepest step between
// samples is about 0.8 * 2 * pi / 48 = 0.105.
std::vector<float> sine(int32_t start, int32_t n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    x[static_cast<size_t>(i)] = static_cast<float>(
        0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * (start + i) / sampleRate));
  return x;
}

// The reference taken by a successful query passes to the caller. The failure is not fatal because
// the function has to return a value; a query that writes nothing leaves the result null for the
// caller to check.
template <typename Interface>
Interface* queried(void* object, const vst3::Uid& iid) {
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  void* obj = nullptr;
  EXPECT_EQ(unknown->vtbl->queryInterface(unknown, iid.bytes, &obj), vst3::kResultOk);
  return static_cast<Interface*>(obj);
}

TEST(EndToEnd, ABundleFromDiskLimitsAnAutomatedSignalExactlyAsTheLimiter) {
  HostContext context{&hostContextVtbl};
  auto* hostContext = reinterpret_cast<vst3::FUnknown*>(&context);

  std::string error;
  auto module = loader::LoadedModule::open(moduletest::bundleDir, &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->binaryPath(), moduletest::bundleBinary());
  vst3::IPluginFactory3* factory = module->factory();
  // Not released later: the factory is one static object whose count stays at 1, so the pointer
  // from the query is the same one.
  auto* factory3 = queried<vst3::IPluginFactory3>(factory, vst3::iidIPluginFactory3);
  ASSERT_EQ(factory3, factory);

  // The catalogue, as hosts read it: the audio processor class is the one to instantiate.
  std::string processorCid;
  const int32_t classes = factory3->vtbl->countClasses(factory3);
  ASSERT_EQ(classes, 2);
  for (int32_t i = 0; i < classes; ++i) {
    vst3::PClassInfoW info{};
    ASSERT_EQ(factory3->vtbl->getClassInfoUnicode(factory3, i, &info), vst3::kResultOk);
    if (strcmp(info.category, "Audio Module Class") == 0) {
      // The ID is 16 raw bytes without a terminator, so the length is given, unlike the category,
      // which is compared as text.
      processorCid.assign(info.cid, 16);
      EXPECT_EQ(std::u16string(info.name), u"Quillstone slew-rate limiter example");
      EXPECT_STREQ(info.subCategories, "Fx");
    }
  }
  // Still empty if no class had the processor category, and then there would be no ID to create
  // from.
  ASSERT_EQ(processorCid.size(), 16u);

  void* obj = nullptr;
  ASSERT_EQ(factory3->vtbl->createInstance(factory3, processorCid.data(), vst3::iidIComponent.bytes,
                                           &obj),
            vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(component->vtbl->initialize(component, hostContext), vst3::kResultOk);

  char controllerCid[16];
  // The controller's class is taken from the processor itself rather than from the catalogue,
  // which ties the two halves together.
  ASSERT_EQ(component->vtbl->getControllerClassId(component, controllerCid), vst3::kResultOk);
  // Cleared so that the component's pointer cannot pass for the controller if the call writes
  // nothing.
  obj = nullptr;
  ASSERT_EQ(
      factory3->vtbl->createInstance(factory3, controllerCid, vst3::iidIEditController.bytes, &obj),
      vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  ASSERT_EQ(controller->vtbl->initialize(controller, hostContext), vst3::kResultOk);
  fakehost::ComponentHandler handler;
  EXPECT_EQ(controller->vtbl->setComponentHandler(controller, handler.handler()), vst3::kResultOk);

  // The controller learns the processor's value from its state.
  fakehost::MemoryStream state;
  ASSERT_EQ(component->vtbl->getState(component, state.stream()), vst3::kResultOk);
  // The whole state is one float, the default rate of 10000, which is the top of the range and
  // therefore reads as 1.0 in the controller below.
  EXPECT_EQ(state.bytes, fakehost::floatBytes(10000.0f));
  // Writing left the position at the end, where the controller would find nothing to read.
  state.position = 0;
  ASSERT_EQ(controller->vtbl->setComponentState(controller, state.stream()), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->getParamNormalized(controller, maxRateId), 1.0);

  // A second interface of the same object, with a reference of its own that the shutdown below
  // gives back separately.
  auto* processor = queried<vst3::IAudioProcessor>(component, vst3::iidIAudioProcessor);
  ASSERT_NE(processor, nullptr);
  vst3::SpeakerArrangement mono = vst3::kArrMono;
  vst3::SpeakerArrangement monoOut = vst3::kArrMono;
  EXPECT_EQ(processor->vtbl->setBusArrangements(processor, &mono, 1, &monoOut, 1), vst3::kResultOk);
  EXPECT_EQ(processor->vtbl->canProcessSampleSize(processor, vst3::kSample32), vst3::kResultOk);
  // Setup and bus activation come before setActive, and processing starts only after it. The block
  // size given here is the one that every block below uses.
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize, sampleRate};
  EXPECT_EQ(processor->vtbl->setupProcessing(processor, &setup), vst3::kResultOk);
  EXPECT_EQ(component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1),
            vst3::kResultOk);
  EXPECT_EQ(component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1),
            vst3::kResultOk);
  EXPECT_EQ(component->vtbl->setActive(component, 1), vst3::kResultOk);
  processor->vtbl->setProcessing(processor, 1);

  // The same signal through the limiter itself, prepared as setActive(true) prepares it.
  slewLimCoeffs coeffs{};
  slewLimState limiter{};
  slewLimSetSampleRate(&coeffs, static_cast<float>(sampleRate));
  slewLimSetMaxRate(&coeffs, 10000.0f);
  slewLimUpdateCoeffs(&coeffs);
  slewLimResetState(&limiter);

  // Guards against an empty success: if the signal stayed below the rate, the plug-in and the
  // reference would agree while neither limited anything.
  bool limited = false;
  // Neither the reference limiter nor its coefficients are reset between blocks, so an error in
  // carrying the plug-in's state from one block to the next shows as a difference.
  for (size_t b = 0; b < automation.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const int32_t start = static_cast<int32_t>(b) * blockSize;
    const std::vector<float> input = sine(start, blockSize);
    fakehost::ProcessBlock block({blockSize, {1}, {1}, false});
    block.setInput(input);
    fakehost::ParameterChanges changes;
    if (!automation[b].empty()) changes.add(maxRateId, automation[b]);
    block.setChanges(changes.changes());
    ASSERT_EQ(processor->vtbl->process(processor, block.data()), vst3::kResultOk);

    // In block 1 the rate for 0.25 applies to the whole block, the point 0.9 at offset 20 is
    // passed over, and 0.5 takes effect afterwards. Block 2 has no points and runs at 0.5. So does
    // block 3, because its only point lies at offset 10.
    const std::vector<fakehost::ParamPoint>& points = automation[b];
    if (!points.empty() && points.front().offset == 0)
      slewLimSetMaxRate(&coeffs, plainRate(points.front().value));
    std::vector<float> expected(static_cast<size_t>(blockSize));
    slewLimProcess(&coeffs, &limiter, input.data(), expected.data(), blockSize);
    if (!points.empty() && points.back().offset > 0)
      slewLimSetMaxRate(&coeffs, plainRate(points.back().value));

    const std::vector<float>& output = block.output();
    for (int32_t i = 0; i < blockSize; ++i) {
      const auto at = static_cast<size_t>(i);
      // Compared as bits, so that 0.0 and -0.0 count as different and no rounding difference gets
      // through.
      ASSERT_EQ(std::bit_cast<uint32_t>(output[at]), std::bit_cast<uint32_t>(expected[at]))
          << "sample " << i << ": " << output[at] << " expected " << expected[at];
      limited = limited || output[at] != input[at];
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(output[blockSize]), fakehost::ProcessBlock::markerBits)
        << "nothing is written behind the block";
  }
  EXPECT_TRUE(limited) << "the signal was chosen to exceed every rate it meets";

  // The last automated value is the processor's state, and the controller follows it.
  fakehost::MemoryStream after;
  ASSERT_EQ(component->vtbl->getState(component, after.stream()), vst3::kResultOk);
  // The point 0.6 came at offset 10 of the last block and was applied to no sample, yet it is
  // already the state without another process call.
  EXPECT_EQ(after.bytes, fakehost::floatBytes(plainRate(0.6)));
  after.position = 0;
  ASSERT_EQ(controller->vtbl->setComponentState(controller, after.stream()), vst3::kResultOk);
  // Expected from the stored float and not from 0.6 itself, because the conversion to a plain
  // float and back may not return exactly 0.6.
  EXPECT_EQ(controller->vtbl->getParamNormalized(controller, maxRateId),
            ratebound::paramToNormalized(ratebound::paramIndexMaxRate, plainRate(0.6)));

  // Taken down in the reverse order of the start: processing, activation, terminate, and the
  // references last.
  processor->vtbl->setProcessing(processor, 0);
  EXPECT_EQ(component->vtbl->setActive(component, 0), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->terminate(controller), vst3::kResultOk);
  EXPECT_EQ(component->vtbl->terminate(component), vst3::kResultOk);
  // Both pointers count on one object: the query's reference goes here and leaves 1, the one from
  // createInstance goes next and leaves 0.
  EXPECT_EQ(processor->vtbl->release(processor), 1u);
  EXPECT_EQ(component->vtbl->release(component), 0u);
  EXPECT_EQ(controller->vtbl->release(controller), 0u);
  EXPECT_EQ(handler.held(), 0) << "the controller gave its handler reference back";
  EXPECT_EQ(handler.otherCalls, 0);
  // Has to come last, since the function tables called above lie in the module and are gone once
  // it is unloaded.
  module.reset();  // exit and unload
}

}  // namespace
