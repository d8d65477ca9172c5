// A processor driven as a host drives it: created, then reached only through its function tables.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/parameter_changes.h"
#include "tests/vst3/fake_host/process_block.h"
#include "vst3/abi/uid.h"
#include "vst3/plugin.h"

namespace processortest {

using namespace ratebound;

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// False where the flush-to-zero bits do not stick, as under valgrind, which does not emulate
// MXCSR's: the tests of those bits then have nothing to observe.
bool denormalModeIsEmulated();

// A host context that counts the calls made on it: the processor must never make any.
struct CountingContext {
  const vst3::FUnknownVtbl* vtbl;
  int calls = 0;
  CountingContext();
  vst3::FUnknown* unknown() { return reinterpret_cast<vst3::FUnknown*>(this); }
};

class Processor {
 public:
  Processor();
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  plugin* record() const { return p_; }
  vst3::IComponent* component() const { return component_; }
  vst3::IAudioProcessor* audio() const { return audio_; }
  const vst3::IComponentVtbl& c() const { return *component_->vtbl; }
  const vst3::IAudioProcessorVtbl& a() const { return *audio_->vtbl; }

  // initialize, setupProcessing, mono arrangement, both buses on, setActive(true).
  void start(double sampleRate = 48000.0);
  vst3::tresult setupProcessing(double sampleRate);
  vst3::tresult process(fakehost::ProcessBlock& block) { return a().process(audio_, block.data()); }
  // A mono block of these input samples; returns its output samples.
  std::vector<float> run(const std::vector<float>& input,
                         fakehost::ParameterChanges* changes = nullptr);
  vst3::tresult setState(float rate);
  vst3::tresult setStateBytes(std::vector<uint8_t> bytes);
  std::vector<uint8_t> getState();

 private:
  plugin* p_;
  vst3::IComponent* component_;
  vst3::IAudioProcessor* audio_;  // a counted reference from queryInterface
};

// A single-queue change for the "Max rate" parameter.
struct MaxRateChanges {
  fakehost::ParameterChanges changes;
  explicit MaxRateChanges(std::vector<fakehost::ParamPoint> points) {
    changes.add(paramIdMaxRate, std::move(points));
  }
};

}  // namespace processortest
