#include <string.h>

#include "core/fp_mode.h"
#include "core/limiter_control.h"
#include "vst3/plugin.h"
#include "vst3/plugin_functions.h"

namespace ratebound {

namespace {

// One phase's queues: the first point of each queue if it lies at offset 0 (before the audio),
// or the last point if it lies after offset 0 (after the audio, so it governs the next block).
// Points in between are never looked at.
__attribute__((noinline)) void applyQueues(plugin* p, vst3::IParameterChanges* changes,
                                           int32_t count, bool before) {
  for (int32_t i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->vtbl->getParameterData(changes, i);
    if (!queue) continue;
    const int32_t points = queue->vtbl->getPointCount(queue);
    if (points <= 0) continue;
    // An offset of -1 qualifies in neither phase, should getPoint succeed without writing.
    int32_t offset = -1;
    vst3::ParamValue value = 0.0;
    if (queue->vtbl->getPoint(queue, before ? 0 : points - 1, &offset, &value) != vst3::kResultOk)
      continue;
    if (before ? offset != 0 : offset <= 0) continue;
    const int32_t index = paramIndexById(queue->vtbl->getParameterId(queue));
    if (index == paramIndexNone) continue;
    float stored;
    if (!rateFromNormalized(value, &stored)) continue;  // a NaN would make every output NaN
    if (p->parameters[index] == stored) continue;
    p->parameters[index] = stored;
    slewLimSetMaxRate(&p->coeffs, stored);
  }
}

// Applies one phase of the host's changes. Most blocks carry none, so the test for that stays
// inline in process and the queue walk is a call of its own.
inline void processParams(plugin* p, vst3::ProcessData* data, bool before) {
  vst3::IParameterChanges* changes = data->inputParameterChanges;
  if (!changes) return;
  const int32_t count = changes->vtbl->getParameterCount(changes);
  if (count > 0) applyQueues(p, changes, count, before);
}

// Stores the first channel of the first bus that has any, or null; reports whether one was
// there. Nothing from an earlier block survives.
bool gatherChannel(const vst3::AudioBusBuffers* buses, int32_t numBuses, float** slot) {
  *slot = nullptr;
  for (int32_t b = 0; b < numBuses; ++b) {
    if (buses[b].numChannels > 0) {
      *slot = buses[b].channelBuffers32[0];
      return true;
    }
  }
  return false;
}

// The first bus's first `channels` channel pointers, null where the bus has none.
void gatherChannels(const vst3::AudioBusBuffers* buses, int32_t numBuses, uint32_t channels,
                    float** slots) {
  for (uint32_t k = 0; k < channels; ++k) slots[k] = nullptr;
  if (!buses || numBuses < 1 || !buses[0].channelBuffers32) return;
  const uint32_t present =
      buses[0].numChannels > 0 ? static_cast<uint32_t>(buses[0].numChannels) : 0;
  for (uint32_t k = 0; k < channels && k < present; ++k) slots[k] = buses[0].channelBuffers32[k];
}

// The stereo module's block: every channel under the one rate with its own state, through the
// core. False when a channel's input or output is missing: then nothing ran.
bool runChannels(plugin* p, const vst3::ProcessData* data) {
  const uint32_t channels = p->channels;
  gatherChannels(data->inputs, data->numInputs, channels, p->inputs);
  gatherChannels(data->outputs, data->numOutputs, channels, p->outputs);
  const uint32_t frames = data->numSamples > 0 ? static_cast<uint32_t>(data->numSamples) : 0;
  return limiterRunChannels(&p->coeffs, p->states, channels, p->inputs, p->outputs, frames);
}

void writeSilence(const vst3::ProcessData* data) {
  if (data->numSamples <= 0) return;
  const size_t bytes = static_cast<size_t>(data->numSamples) * sizeof(float);
  for (int32_t b = 0; b < data->numOutputs; ++b) {
    const vst3::AudioBusBuffers& bus = data->outputs[b];
    for (int32_t c = 0; c < bus.numChannels; ++c)
      if (bus.channelBuffers32[c]) memset(bus.channelBuffers32[c], 0, bytes);
  }
}

}  // namespace

vst3::tresult pluginProcess(vst3::IAudioProcessor* self, vst3::ProcessData* data) {
  plugin* p = pluginFrom(self);

  // Denormals flushed to zero for the whole call, parameter mapping included.
  const fpControl caller = fpFlushBegin();

  processParams(p, data, true);

  bool limited = false;
  if (p->ready && pluginIsMultichannel(p)) {
    limited = runChannels(p, data);
  } else if (p->ready) {
    const bool haveInput = gatherChannel(data->inputs, data->numInputs, p->inputs);
    const bool haveOutput = gatherChannel(data->outputs, data->numOutputs, p->outputs);
    if (haveInput && haveOutput && p->inputs[0]) {
      // A null output pointer still advances the limiter, which then writes nothing.
      slewLimProcess(&p->coeffs, &p->state, p->inputs[0], p->outputs[0], data->numSamples);
      limited = true;
    }
  }
  // Not ready, or a block without a usable channel: silence, and the limiters stay as they were.
  if (!limited) writeSilence(data);

  processParams(p, data, false);

  // Only the caller's flush bits go back, also where a host callback changed them; a thread that
  // keeps them set pays one more read of the register per block and no write.
  fpFlushEnd(caller);
  return vst3::kResultOk;
}

}  // namespace ratebound
