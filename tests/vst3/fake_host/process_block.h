// The ProcessData of one block as a host builds it: any number of input and output buses with
// any channel counts, separate or in-place buffers, and optional parameter changes. Every buffer
// has guard samples after numSamples and starts filled with a marker, so tests can see exactly
// which samples were written.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/processing.h"

namespace fakehost {

struct ProcessBlockLayout {
  int32_t numSamples = 0;
  std::vector<int32_t> inputChannels{1};   // channel count of each input bus
  std::vector<int32_t> outputChannels{1};  // channel count of each output bus
  bool inPlace = false;  // output channel c of bus b is input channel c of bus b where both exist
};

class ProcessBlock {
 public:
  static constexpr int32_t guard = 8;
  static constexpr uint32_t markerBits = 0x7FC0DEADu;  // a NaN no processing can produce

  explicit ProcessBlock(const ProcessBlockLayout& layout);
  ProcessBlock(const ProcessBlock&) = delete;
  ProcessBlock& operator=(const ProcessBlock&) = delete;

  // Samples 0 .. numSamples-1, followed by the guard samples.
  std::vector<float>& input(size_t bus = 0, size_t channel = 0);
  std::vector<float>& output(size_t bus = 0, size_t channel = 0);
  void setInput(const std::vector<float>& samples, size_t bus = 0, size_t channel = 0);

  // Replace one announced channel pointer (null, for instance).
  void setInputPointer(size_t bus, size_t channel, float* pointer);
  void setOutputPointer(size_t bus, size_t channel, float* pointer);

  void setChanges(vst3::IParameterChanges* changes) { data_.inputParameterChanges = changes; }
  vst3::ProcessData* data() { return &data_; }
  int32_t numSamples() const { return data_.numSamples; }

 private:
  std::vector<std::vector<std::vector<float>>> inStore_, outStore_;  // [bus][channel][sample]
  std::vector<std::vector<float*>> inPointers_, outPointers_;        // [bus][channel]
  std::vector<vst3::AudioBusBuffers> inBuses_, outBuses_;
  vst3::ProcessData data_{};
};

}  // namespace fakehost
