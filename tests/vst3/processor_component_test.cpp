/*
 * Checks the audio processor's object identity, lifecycle, buses and setup by calling its function
 * tables and then reading its record for state the tables do not report. Tests take a fresh
 * Processor from the harness, or call pluginCreate directly where the reference count itself is
 * under test. Bus flags, sample rate and parameter are stored first and take effect together at
 * setActive(1), so the order of calls matters in many tests. Floats are compared as bit patterns
 * where the exact rounding or the sign of zero counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/vst3/processor_harness.h"

namespace processortest {
namespace {

// Reads the reference count without a lasting change: addRef raises it by one, and release returns
// what remains, which is the count from before the pair.
uint32_t countOf(Processor& proc) {
  proc.c().addRef(proc.component());
  return proc.c().release(proc.component());
}

TEST(ProcessorObject, CreationDefinesEveryField) {
  plugin* p = pluginCreate();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->vtblIComponent, &pluginVtblIComponent);
  EXPECT_EQ(p->vtblIAudioProcessor, &pluginVtblIAudioProcessor);
  EXPECT_EQ(p->vtblIProcessContextRequirements, &pluginVtblIProcessContextRequirements);
  EXPECT_EQ(p->refcount, 1u);
  EXPECT_EQ(p->context, nullptr);
  EXPECT_EQ(p->parameters[0], 10000.0f);
  EXPECT_EQ(p->coeffs.maxRateUp, 10000.0f);
  EXPECT_EQ(p->coeffs.maxRateDown, 10000.0f);
  EXPECT_EQ(p->sampleRate, 44100.0f);
  // The expected step repeats the rounding order of two float operations, first the reciprocal and
  // then the product. Dividing 10000 by 44100 directly rounds once and may differ in the last bit,
  // which a comparison of bits would report.
  EXPECT_EQ(bits(p->coeffs.samplePeriod), bits(1.0f / 44100.0f));
  EXPECT_EQ(bits(p->coeffs.maxInc), bits(10000.0f * (1.0f / 44100.0f)));
  EXPECT_EQ(bits(p->coeffs.maxDec), bits(p->coeffs.maxInc));
  // Comparing bits demands positive zero; a plain == would also accept -0.0f.
  EXPECT_EQ(bits(p->state.y), 0u);
  EXPECT_EQ(p->inputs[0], nullptr);
  EXPECT_EQ(p->outputs[0], nullptr);
  EXPECT_FALSE(p->ready);
  EXPECT_FALSE(p->inputBusActive);
  EXPECT_FALSE(p->outputBusActive);
  EXPECT_EQ(p->vtblIComponent->release(pluginAsComponent(p)), 0u);
}

// A host that never calls setupProcessing still gets a limited signal, at 44100 Hz.
TEST(ProcessorObject, WithoutSetupProcessingLimitsAt44100) {
  Processor proc;
  ASSERT_EQ(proc.c().initialize(proc.component(), nullptr), vst3::kResultOk);
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, 1);
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kOutput, 0, 1);
  proc.c().setActive(proc.component(), 1);
  // The step is about 0.2268 per sample, so an input that jumps to 1.0 comes out as about 0.2268
  // and then 0.4535. Both buses must be on before setActive(1), since that call decides whether
  // the processor is ready.
  const std::vector<float> out = proc.run({1.0f, 1.0f});
  const float step = 10000.0f * (1.0f / 44100.0f);
  EXPECT_EQ(bits(out[0]), bits(step));
  EXPECT_EQ(bits(out[1]), bits(step + step));
}

struct InterfaceCase {
  const char* name;
  const vst3::Uid* iid;
  int answer;  // member index of the expected interface pointer, -1 for none
};

TEST(ProcessorObject, QueryInterfaceAnswersTheSameThroughEveryInterface) {
  // Differs from a known identifier in one bit of byte 15, so a comparison that stops before the
  // last byte would wrongly match it.
  const vst3::Uid otherLastByte = [] {
    vst3::Uid id = vst3::iidIAudioProcessor;
    id.bytes[15] ^= 1;
    return id;
  }();
  const InterfaceCase cases[] = {
      {"FUnknown", &vst3::iidFUnknown, 0},
      {"IPluginBase", &vst3::iidIPluginBase, 0},
      {"IComponent", &vst3::iidIComponent, 0},
      {"IAudioProcessor", &vst3::iidIAudioProcessor, 1},
      {"IProcessContextRequirements", &vst3::iidIProcessContextRequirements, 2},
      {"IEditController", &vst3::iidIEditController, -1},
      {"IMidiMapping", &vst3::iidIMidiMapping, -1},
      {"IAudioProcessor with its last byte changed", &otherLastByte, -1},
  };
  Processor proc;
  plugin* p = proc.record();
  // An interface pointer is the address of its table field inside the record. The order here must
  // agree with the `answer` indexes in the cases: 0 component, 1 audio processor, 2 context
  // requirements.
  void* members[3] = {&p->vtblIComponent, &p->vtblIAudioProcessor,
                      &p->vtblIProcessContextRequirements};
  // Every interface pointer's table begins with the same three FUnknown entries.
  for (int via = 0; via < 3; ++via) {
    auto* unknown = static_cast<vst3::FUnknown*>(members[via]);
    for (const InterfaceCase& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " via member " + std::to_string(via));
      const uint32_t before = countOf(proc);
      // A non-null marker that is never dereferenced: finding nullptr after a refusal proves that
      // the call wrote to it.
      void* obj = reinterpret_cast<void*>(0x1);
      const vst3::tresult r = unknown->vtbl->queryInterface(unknown, k.iid->bytes, &obj);
      if (k.answer < 0) {
        EXPECT_EQ(r, vst3::kNoInterface);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(countOf(proc), before);
      } else {
        EXPECT_EQ(r, vst3::kResultOk);
        EXPECT_EQ(obj, members[k.answer]);
        EXPECT_EQ(countOf(proc), before + 1);
        // All three interfaces share one count, so the reference gained through `obj` can be given
        // back through `unknown`. Without this the count would grow with each case, and the
        // harness would not see 0 when it destroys the processor.
        unknown->vtbl->release(unknown);
      }
    }
  }
}

// Follows the count through three interface pointers: 1 at creation, 3 after two queries, 4 after
// addRef, then 3, 2, 1 and 0. The component's own reference goes before the others, so the record
// has to outlive the pointer it was created through.
TEST(ProcessorObject, ThirdReleaseThroughThirdInterfaceFreesTheRecord) {
  plugin* p = pluginCreate();
  vst3::IComponent* component = pluginAsComponent(p);
  void* audio = nullptr;
  void* requirements = nullptr;
  ASSERT_EQ(component->vtbl->queryInterface(component, vst3::iidIAudioProcessor.bytes, &audio),
            vst3::kResultOk);
  auto* a = static_cast<vst3::IAudioProcessor*>(audio);
  ASSERT_EQ(a->vtbl->queryInterface(a, vst3::iidIProcessContextRequirements.bytes, &requirements),
            vst3::kResultOk);
  auto* r = static_cast<vst3::IProcessContextRequirements*>(requirements);
  EXPECT_EQ(a->vtbl->addRef(a), 4u);
  EXPECT_EQ(a->vtbl->release(a), 3u);
  EXPECT_EQ(component->vtbl->release(component), 2u);
  EXPECT_EQ(a->vtbl->release(a), 1u);
  EXPECT_EQ(r->vtbl->release(r), 0u);  // the sanitizers and valgrind see the free
}

TEST(ProcessorLifecycle, ContextIsBorrowedAndASecondInitializeIsRefused) {
  Processor proc;
  CountingContext first, second;
  EXPECT_EQ(proc.c().initialize(proc.component(), first.unknown()), vst3::kResultOk);
  // A held context is what marks the processor as initialized. The refused call must leave the
  // first context in place, and terminate clears it so that the next initialize succeeds.
  EXPECT_EQ(proc.c().initialize(proc.component(), second.unknown()), vst3::kResultFalse);
  EXPECT_EQ(proc.record()->context, first.unknown());
  EXPECT_EQ(proc.c().terminate(proc.component()), vst3::kResultOk);
  EXPECT_EQ(proc.record()->context, nullptr);
  EXPECT_EQ(proc.c().initialize(proc.component(), second.unknown()), vst3::kResultOk);
  EXPECT_EQ(proc.c().terminate(proc.component()), vst3::kResultOk);
  // addRef and release would be counted too, so a sum of 0 means that the processor took no
  // reference. The host must therefore keep the context alive until terminate.
  EXPECT_EQ(first.calls + second.calls, 0);
}

// With a null context nothing is stored that could mark the first call, so a second initialize
// succeeds as well instead of returning kResultFalse.
TEST(ProcessorLifecycle, NullContextLeavesInitializeOpen) {
  Processor proc;
  EXPECT_EQ(proc.c().initialize(proc.component(), nullptr), vst3::kResultOk);
  EXPECT_EQ(proc.c().initialize(proc.component(), nullptr), vst3::kResultOk);
}

TEST(ProcessorLifecycle, InitializeAfterTerminateRestoresTheDefaults) {
  Processor proc;
  proc.start();
  // 250 differs from the default of 10000, so the later checks can tell a kept value from a
  // restored one. The reset belongs to initialize; code that reads the record between terminate
  // and initialize still sees the old values.
  ASSERT_EQ(proc.setState(250.0f), vst3::kResultOk);
  ASSERT_TRUE(proc.record()->ready);
  proc.c().setActive(proc.component(), 0);
  proc.c().terminate(proc.component());
  EXPECT_EQ(proc.record()->parameters[0], 250.0f);  // terminate itself keeps everything
  ASSERT_EQ(proc.c().initialize(proc.component(), nullptr), vst3::kResultOk);
  const plugin* p = proc.record();
  EXPECT_EQ(p->parameters[0], 10000.0f);
  EXPECT_EQ(p->coeffs.maxRateUp, 10000.0f);
  EXPECT_EQ(p->coeffs.maxRateDown, 10000.0f);
  EXPECT_FALSE(p->ready);
  EXPECT_FALSE(p->inputBusActive);
  EXPECT_FALSE(p->outputBusActive);
  EXPECT_EQ(p->sampleRate, 48000.0f);  // not a default of initialize
}

TEST(ProcessorComponent, ControllerClassIdIsCopiedByteForByte) {
  Processor proc;
#if defined(_WIN32)
  const unsigned char expected[16] = {0x5A, 0x90, 0xF9, 0x4B, 0x5D, 0x51, 0x47, 0x4F,
                                      0x97, 0xE7, 0xFE, 0x2A, 0xE5, 0xC9, 0x78, 0x9C};
#else
  const unsigned char expected[16] = {0x4B, 0xF9, 0x90, 0x5A, 0x51, 0x5D, 0x4F, 0x47,
                                      0x97, 0xE7, 0xFE, 0x2A, 0xE5, 0xC9, 0x78, 0x9C};
#endif
  char id[16];
  ASSERT_EQ(proc.c().getControllerClassId(proc.component(), id), vst3::kResultOk);
  EXPECT_EQ(std::memcmp(id, expected, 16), 0);
  // A null destination is answered with kResultFalse here, not with the kInvalidArgument that
  // setupProcessing gives for a null setup.
  EXPECT_EQ(proc.c().getControllerClassId(proc.component(), nullptr), vst3::kResultFalse);
}

TEST(ProcessorComponent, UnofferedOperationsAreNotImplemented) {
  Processor proc;
  // Sevens are markers: if the call filled in either structure before refusing, the checks below
  // would notice.
  vst3::RoutingInfo in{7, 7, 7}, out{7, 7, 7};
  EXPECT_EQ(proc.c().setIoMode(proc.component(), 0), vst3::kNotImplemented);
  EXPECT_EQ(proc.c().getRoutingInfo(proc.component(), &in, &out), vst3::kNotImplemented);
  EXPECT_TRUE(in.mediaType == 7 && in.busIndex == 7 && in.channel == 7);  // nothing written
  EXPECT_TRUE(out.mediaType == 7 && out.busIndex == 7 && out.channel == 7);
  EXPECT_EQ(proc.a().setProcessing(proc.audio(), 1), vst3::kNotImplemented);
  EXPECT_EQ(proc.a().canProcessSampleSize(proc.audio(), vst3::kSample32), vst3::kResultOk);
  EXPECT_EQ(proc.a().canProcessSampleSize(proc.audio(), vst3::kSample64), vst3::kNotImplemented);
  EXPECT_EQ(proc.a().canProcessSampleSize(proc.audio(), -1), vst3::kNotImplemented);
  EXPECT_EQ(proc.a().getLatencySamples(proc.audio()), 0u);
  EXPECT_EQ(proc.a().getTailSamples(proc.audio()), 0u);
  void* obj = nullptr;
  proc.c().queryInterface(proc.component(), vst3::iidIProcessContextRequirements.bytes, &obj);
  auto* r = static_cast<vst3::IProcessContextRequirements*>(obj);
  EXPECT_EQ(r->vtbl->getProcessContextRequirements(r), 0u);
  r->vtbl->release(r);
}

// One bus address and whether it exists. The count, info and activation tests share the table, so
// a row added here is checked by all three.
struct BusCase {
  vst3::MediaType type;
  vst3::BusDirection dir;
  int32_t index;
  bool valid;
};

// Combinations of media type, direction and index; only index 0 of the two audio buses exists.
const BusCase busCases[] = {
    {vst3::kAudio, vst3::kInput, 0, true},
    {vst3::kAudio, vst3::kOutput, 0, true},
    {vst3::kAudio, vst3::kInput, 1, false},
    {vst3::kAudio, vst3::kOutput, -1, false},
    {vst3::kEvent, vst3::kInput, 0, false},
    {vst3::kEvent, vst3::kOutput, 0, false},
    {vst3::kAudio, 2, 0, false},
    {vst3::kAudio, -1, 0, false},
    {2, vst3::kInput, 0, false},
};

TEST(ProcessorBuses, CountIsOneForEachAudioDirectionOnly) {
  Processor proc;
  for (const BusCase& k : busCases) {
    // getBusCount takes no index, so rows with another index say nothing about it. For example,
    // audio input at index 1 is invalid, yet the count for audio input is still 1.
    if (k.index != 0) continue;
    EXPECT_EQ(proc.c().getBusCount(proc.component(), k.type, k.dir), k.valid ? 1 : 0)
        << "type " << k.type << " dir " << k.dir;
  }
}

TEST(ProcessorBuses, InfoDescribesTheMonoBusesAndRejectsTheRest) {
  Processor proc;
  for (const BusCase& k : busCases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " dir " + std::to_string(k.dir) + " index " +
                 std::to_string(k.index));
    vst3::BusInfo info;
    // The fill pattern serves both outcomes. After a refusal every byte must still be 0xA5, and
    // after a success any name unit that was not written would show up as nonzero.
    std::memset(&info, 0xA5, sizeof info);
    const vst3::tresult r = proc.c().getBusInfo(proc.component(), k.type, k.dir, k.index, &info);
    if (!k.valid) {
      EXPECT_EQ(r, vst3::kInvalidArgument);
      const unsigned char* raw = reinterpret_cast<const unsigned char*>(&info);
      EXPECT_TRUE(std::all_of(raw, raw + sizeof info, [](unsigned char b) { return b == 0xA5; }));
      continue;
    }
    ASSERT_EQ(r, vst3::kResultOk);
    const std::u16string name = k.dir == vst3::kInput ? u"Input" : u"Output";
    EXPECT_EQ(info.mediaType, vst3::kAudio);
    EXPECT_EQ(info.direction, k.dir);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(std::u16string(info.name), name);
    // The rest of the fixed array must be zero, not just the terminator: for "Input" that is units
    // 5 to 127.
    for (size_t i = name.size(); i < 128; ++i) EXPECT_EQ(info.name[i], 0) << "unit " << i;
    EXPECT_EQ(info.busType, vst3::kMain);
    EXPECT_EQ(info.flags, 1u);
  }
}

TEST(ProcessorBuses, ActivateBusStoresOnlyValidBuses) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  for (const BusCase& k : busCases) {
    if (k.valid) continue;
    // The refused calls come first, while both flags are still false, so a call that stored its
    // state despite the error would be seen below.
    EXPECT_EQ(proc.c().activateBus(proc.component(), k.type, k.dir, k.index, 1),
              vst3::kInvalidArgument);
  }
  EXPECT_FALSE(proc.record()->inputBusActive);
  EXPECT_FALSE(proc.record()->outputBusActive);
  // A state of 2 counts as on: any value but 0 is expected to activate the bus, and only the one
  // addressed.
  EXPECT_EQ(proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, 2),
            vst3::kResultOk);
  EXPECT_TRUE(proc.record()->inputBusActive);
  EXPECT_FALSE(proc.record()->outputBusActive);
}

TEST(ProcessorBuses, ReadyNeedsBothBusesAtSetActiveTrue) {
  struct Case {
    bool in, out, ready;
  };
  for (const Case k : {Case{false, false, false}, Case{true, false, false},
                       Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(std::to_string(k.in) + std::to_string(k.out));
    Processor proc;
    proc.c().initialize(proc.component(), nullptr);
    proc.setupProcessing(48000.0);
    proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kInput, 0, k.in);
    proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kOutput, 0, k.out);
    // A leftover output value, planted to show that setActive(1) resets the limiter even when a
    // missing bus keeps the processor from being ready.
    proc.record()->state.y = 0.5f;
    EXPECT_EQ(proc.c().setActive(proc.component(), 1), vst3::kResultOk);
    EXPECT_EQ(proc.record()->ready, k.ready);
    // The limiter is prepared either way.
    EXPECT_EQ(bits(proc.record()->coeffs.samplePeriod), bits(2.0833333e-05f));
    // At 48000 Hz the period is about 2.0833e-05, and 10000 times that gives a step of 0.20833333
    // in both directions.
    EXPECT_EQ(bits(proc.record()->coeffs.maxInc), bits(0.20833333f));
    EXPECT_EQ(bits(proc.record()->coeffs.maxDec), bits(0.20833333f));
    EXPECT_EQ(bits(proc.record()->state.y), 0u);
  }
}

TEST(ProcessorBuses, ReadyChangesOnlyAtSetActiveTrue) {
  Processor proc;
  proc.start();
  // Switching a bus off changes its flag only. `ready` keeps its value through this call and
  // through setActive(0), and is worked out again at the next setActive(1), which then finds the
  // output bus off.
  proc.c().activateBus(proc.component(), vst3::kAudio, vst3::kOutput, 0, 0);
  EXPECT_TRUE(proc.record()->ready);
  proc.record()->state.y = 0.5f;
  EXPECT_EQ(proc.c().setActive(proc.component(), 0), vst3::kResultOk);
  EXPECT_TRUE(proc.record()->ready);
  EXPECT_EQ(proc.record()->state.y, 0.5f);
  proc.c().setActive(proc.component(), 1);
  EXPECT_FALSE(proc.record()->ready);
}

TEST(ProcessorBuses, ArrangementMustBeOneMonoInputAndOneMonoOutput) {
  struct Case {
    const char* name;
    std::vector<vst3::SpeakerArrangement> in, out;
    // The counts are kept apart from the vectors so that a row can pass a count that disagrees
    // with its array, such as -1 with one element.
    int32_t numIns, numOuts;
    vst3::tresult result;
  };
  const vst3::SpeakerArrangement mono = vst3::kArrMono, stereo = vst3::kArrStereo;
  const Case cases[] = {
      {"mono to mono", {mono}, {mono}, 1, 1, vst3::kResultOk},
      {"stereo input", {stereo}, {mono}, 1, 1, vst3::kResultFalse},
      {"stereo output", {mono}, {stereo}, 1, 1, vst3::kResultFalse},
      {"empty arrangement", {0}, {mono}, 1, 1, vst3::kResultFalse},
      {"two inputs", {mono, mono}, {mono}, 2, 1, vst3::kResultFalse},
      {"no inputs", {}, {mono}, 0, 1, vst3::kResultFalse},
      {"no outputs", {mono}, {}, 1, 0, vst3::kResultFalse},
      {"negative outputs", {mono}, {mono}, 1, -1, vst3::kInvalidArgument},
      {"negative inputs before a bad count", {}, {}, -1, 2, vst3::kInvalidArgument},
  };
  Processor proc;
  for (const Case& k : cases) {
    // Copied because `k` is const and the call is given writable pointers. Empty lists are passed
    // as null, so a count of 0 must be refused without reading the array.
    std::vector<vst3::SpeakerArrangement> in = k.in, out = k.out;
    EXPECT_EQ(proc.a().setBusArrangements(proc.audio(), in.empty() ? nullptr : in.data(), k.numIns,
                                          out.empty() ? nullptr : out.data(), k.numOuts),
              k.result)
        << k.name;
  }
}

TEST(ProcessorBuses, ArrangementIsMonoForBusZeroOfEachDirection) {
  Processor proc;
  struct Case {
    vst3::BusDirection dir;
    int32_t index;
    bool valid;
  };
  for (const Case k :
       {Case{vst3::kInput, 0, true}, Case{vst3::kOutput, 0, true}, Case{vst3::kInput, 1, false},
        Case{vst3::kOutput, -1, false}, Case{2, 0, false}}) {
    // An arbitrary marker: a refused query must leave it alone, and a valid one must replace it
    // with the mono arrangement, 0x80000.
    vst3::SpeakerArrangement arr = 12345;
    EXPECT_EQ(proc.a().getBusArrangement(proc.audio(), k.dir, k.index, &arr),
              k.valid ? vst3::kResultOk : vst3::kInvalidArgument);
    EXPECT_EQ(arr, k.valid ? 0x80000u : 12345u);
  }
}

TEST(ProcessorSetup, SampleRateIsRoundedToFloatAndUsedAtSetActive) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  ASSERT_EQ(proc.setupProcessing(44100.3), vst3::kResultOk);
  // Floats near 44100 are 1/256 apart, so 44100.3 is stored as 44100 + 77/256 = 44100.30078125.
  // The period is later taken from this rounded value, not from the double.
  EXPECT_EQ(proc.record()->sampleRate, 44100.30078125f);
  // setupProcessing alone does not touch the coefficients.
  EXPECT_EQ(bits(proc.record()->coeffs.samplePeriod), bits(1.0f / 44100.0f));
  proc.c().setActive(proc.component(), 1);
  EXPECT_EQ(bits(proc.record()->coeffs.samplePeriod), bits(1.0f / 44100.30078125f));
}

// A rate that is not finite and positive as a float would make the sample period useless.
TEST(ProcessorSetup, RatesThatAreNotFinitePositiveFloatsAreRefused) {
  Processor proc;
  ASSERT_EQ(proc.setupProcessing(96000.0), vst3::kResultOk);
  // The finite extremes fail as floats: 1e300 is beyond the largest float, 1e-50 rounds to zero,
  // and 1e-40 is so small that its reciprocal overflows. After each refusal the earlier 96000 must
  // still be stored.
  for (double rate : {0.0, -0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), 1e300, 1e-50, 1e-40}) {
    EXPECT_EQ(proc.setupProcessing(rate), vst3::kInvalidArgument) << rate;
    EXPECT_EQ(proc.record()->sampleRate, 96000.0f) << rate;
  }
  EXPECT_EQ(proc.a().setupProcessing(proc.audio(), nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(proc.record()->sampleRate, 96000.0f);
  EXPECT_EQ(proc.setupProcessing(1.0), vst3::kResultOk);
}

// Below about 2.9e-35 Hz the period is still finite, but the step at the parameter's largest
// value is not, and one NaN input would then leave every later output NaN.
TEST(ProcessorSetup, RatesWhoseLargestStepIsInfiniteAreRefused) {
  const float largest =
      static_cast<float>(ratebound::parameterData[ratebound::paramIndexMaxRate].max);
  const auto finiteStep = [&](float rate) { return largest * (1.0f / rate) <= FLT_MAX; };
  // Finds the lowest rate whose largest step is still finite. The quotient is only a first guess,
  // since the reciprocal and the product each round, so the loops walk up to a rate that passes
  // and then down until the next lower float fails.
  float smallest = largest / FLT_MAX;
  while (!finiteStep(smallest)) smallest = std::nextafter(smallest, INFINITY);
  while (finiteStep(std::nextafter(smallest, 0.0f))) smallest = std::nextafter(smallest, 0.0f);

  Processor proc;
  ASSERT_EQ(proc.setupProcessing(96000.0), vst3::kResultOk);
  // Each period here is finite while the step is not: 1e-36 gives a period of 1e36, and
  // multiplying by the parameter's maximum exceeds FLT_MAX. The last rate is a single float below
  // the limit, which pins the boundary exactly.
  for (double rate : {1e-36, 2e-38, 3e-39, double(std::nextafter(smallest, 0.0f))}) {
    EXPECT_EQ(proc.setupProcessing(rate), vst3::kInvalidArgument) << rate;
    EXPECT_EQ(proc.record()->sampleRate, 96000.0f) << rate;
  }

  // Runs at the boundary itself with the parameter at its maximum, the largest step that can be
  // accepted. The NaN comes first, so the two samples after it show whether it stays in the
  // limiter's state.
  proc.start(smallest);
  ASSERT_EQ(proc.record()->sampleRate, smallest);
  ASSERT_EQ(proc.setState(largest), vst3::kResultOk);
  const std::vector<float> out = proc.run({std::numeric_limits<float>::quiet_NaN(), 0.5f, -1.0f});
  for (float y : out) EXPECT_TRUE(std::isfinite(y)) << y;
}

}  // namespace
}  // namespace processortest
