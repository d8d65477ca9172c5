/*
 * Implements the harness that lets tests act as the host of one processor. The constructor obtains
 * two counted interface pointers to the same record, the other methods call through their tables,
 * and the destructor gives both references back. Blocks and streams are built per call, so only
 * the processor carries state between calls.
 */
#include "tests/vst3/processor_harness.h"

#include <gtest/gtest.h>
#include <cstring>

#include "core/fp_mode.h"
#include "tests/support/fp_control_scope.h"

namespace processortest {

namespace {

// Valid because the table pointer is the first member of CountingContext, so both pointer types
// share one address.
CountingContext* self(vst3::FUnknown* u) { return reinterpret_cast<CountingContext*>(u); }
vst3::tresult contextQueryInterface(vst3::FUnknown* u, const char*, void** obj) {
  ++self(u)->calls;
  *obj = nullptr;
  return vst3::kNoInterface;
}
// Returns the number of calls, not a reference count; the context is owned by the test and never
// frees itself.
uint32_t contextAddRef(vst3::FUnknown* u) { return static_cast<uint32_t>(++self(u)->calls); }
uint32_t contextRelease(vst3::FUnknown* u) { return static_cast<uint32_t>(++self(u)->calls); }
const vst3::FUnknownVtbl contextVtbl = {contextQueryInterface, contextAddRef, contextRelease};

}  // namespace

bool denormalModeIsEmulated() { return fptest::flushBitsStick(); }

CountingContext::CountingContext() : vtbl(&contextVtbl) {}

Processor::Processor() : p_(pluginCreate()) {
  component_ = pluginAsComponent(p_);
  void* obj = nullptr;
  EXPECT_EQ(c().queryInterface(component_, vst3::iidIAudioProcessor.bytes, &obj), vst3::kResultOk);
  audio_ = static_cast<vst3::IAudioProcessor*>(obj);
}

Processor::~Processor() {
  a().release(audio_);
  // Expecting 0 makes each test fail if it left a reference behind.
  EXPECT_EQ(c().release(component_), 0u);
}

vst3::tresult Processor::setupProcessing(double sampleRate) {
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 4096, sampleRate};
  return a().setupProcessing(audio_, &setup);
}

// A failed ASSERT returns from this function only; the calling test carries on with a processor
// that is partly set up.
void Processor::start(double sampleRate) {
  ASSERT_EQ(c().initialize(component_, nullptr), vst3::kResultOk);
  ASSERT_EQ(setupProcessing(sampleRate), vst3::kResultOk);
  vst3::SpeakerArrangement in = vst3::kArrMono, out = vst3::kArrMono;
  ASSERT_EQ(a().setBusArrangements(audio_, &in, 1, &out, 1), vst3::kResultOk);
  ASSERT_EQ(c().activateBus(component_, vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultOk);
  ASSERT_EQ(c().activateBus(component_, vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);
  ASSERT_EQ(c().setActive(component_, 1), vst3::kResultOk);
}

std::vector<float> Processor::run(const std::vector<float>& input,
                                  fakehost::ParameterChanges* changes) {
  fakehost::ProcessBlock block({.numSamples = static_cast<int32_t>(input.size())});
  block.setInput(input);
  if (changes) block.setChanges(changes->changes());
  EXPECT_EQ(process(block), vst3::kResultOk);
  const std::vector<float>& out = block.output();
  // Cuts the copy to the input's length, whatever the size of the block's buffer.
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(input.size())};
}

vst3::tresult Processor::setState(float rate) { return setStateBytes(fakehost::floatBytes(rate)); }

vst3::tresult Processor::setStateBytes(std::vector<uint8_t> bytes) {
  fakehost::MemoryStream stream(std::move(bytes));
  return c().setState(component_, stream.stream());
}

std::vector<uint8_t> Processor::getState() {
  fakehost::MemoryStream stream;
  EXPECT_EQ(c().getState(component_, stream.stream()), vst3::kResultOk);
  return stream.bytes;
}

}  // namespace processortest
