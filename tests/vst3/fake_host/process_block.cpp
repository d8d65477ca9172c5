/*
 * Builds a ProcessData in layers: sample storage, tables of channel pointers into it, and bus
 * records pointing at those tables. The layers are filled in that order and keep their size
 * afterwards, so the addresses held by the upper ones stay valid. Later pointer changes overwrite
 * table entries in place, and the bus records see them at once.
 */
#include "tests/vst3/fake_host/process_block.h"

#include <algorithm>
#include <bit>

namespace fakehost {

namespace {

using Store = std::vector<std::vector<std::vector<float>>>;

void allocate(Store& store, const std::vector<int32_t>& channels, int32_t numSamples) {
  // A negative sample count still gets the guard samples: -1 allocates 8 and 256 allocates 264.
  const size_t length = static_cast<size_t>(std::max(numSamples, 0) + ProcessBlock::guard);
  const float marker = std::bit_cast<float>(ProcessBlock::markerBits);
  for (int32_t count : channels)
    store.emplace_back(static_cast<size_t>(std::max(count, 0)), std::vector<float>(length, marker));
}

void point(const Store& store, const std::vector<int32_t>& channels,
           std::vector<std::vector<float*>>& pointers, std::vector<vst3::AudioBusBuffers>& buses) {
  pointers.resize(store.size());
  buses.resize(store.size());
  for (size_t b = 0; b < store.size(); ++b) {
    for (const std::vector<float>& channel : store[b])
      pointers[b].push_back(const_cast<float*>(channel.data()));
    // The count goes out as the layout gave it, even a negative one for which no channels were
    // stored.
    buses[b].numChannels = channels[b];
    buses[b].silenceFlags = 0;
    // Taken after the last push_back for this bus, as growing the table could move it.
    buses[b].channelBuffers32 = pointers[b].data();
  }
}

}  // namespace

ProcessBlock::ProcessBlock(const ProcessBlockLayout& layout) {
  allocate(inStore_, layout.inputChannels, layout.numSamples);
  allocate(outStore_, layout.outputChannels, layout.numSamples);
  point(inStore_, layout.inputChannels, inPointers_, inBuses_);
  point(outStore_, layout.outputChannels, outPointers_, outBuses_);
  // Only the pointers are redirected; the output storage stays allocated but unused for these
  // channels.
  if (layout.inPlace) {
    for (size_t b = 0; b < outPointers_.size() && b < inPointers_.size(); ++b)
      for (size_t c = 0; c < outPointers_[b].size() && c < inPointers_[b].size(); ++c)
        outPointers_[b][c] = inPointers_[b][c];
  }
  data_.processMode = vst3::kRealtime;
  data_.symbolicSampleSize = vst3::kSample32;
  data_.numSamples = layout.numSamples;
  data_.numInputs = static_cast<int32_t>(inBuses_.size());
  data_.numOutputs = static_cast<int32_t>(outBuses_.size());
  data_.inputs = inBuses_.empty() ? nullptr : inBuses_.data();
  data_.outputs = outBuses_.empty() ? nullptr : outBuses_.data();
}

std::vector<float>& ProcessBlock::input(size_t bus, size_t channel) {
  return inStore_.at(bus).at(channel);
}

std::vector<float>& ProcessBlock::output(size_t bus, size_t channel) {
  // In place, the output channel is the input's storage.
  const float* p = outPointers_.at(bus).at(channel);
  for (auto& b : inStore_)
    for (auto& c : b)
      if (c.data() == p) return c;
  // Also reached when the pointer was replaced by null or by a buffer from elsewhere: the block's
  // own storage is returned, which should then still hold the marker.
  return outStore_.at(bus).at(channel);
}

void ProcessBlock::setInput(const std::vector<float>& samples, size_t bus, size_t channel) {
  std::vector<float>& target = input(bus, channel);
  // The target's size includes the guard, so a list longer than numSamples runs on into the guard
  // samples.
  std::copy_n(samples.begin(), std::min(samples.size(), target.size()), target.begin());
}

// input() keeps returning the original storage after this.
void ProcessBlock::setInputPointer(size_t bus, size_t channel, float* pointer) {
  inPointers_.at(bus).at(channel) = pointer;
}

void ProcessBlock::setOutputPointer(size_t bus, size_t channel, float* pointer) {
  outPointers_.at(bus).at(channel) = pointer;
}

}  // namespace fakehost
