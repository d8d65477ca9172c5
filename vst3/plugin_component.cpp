#include <string.h>

#include "core/limiter_control.h"
#include "vst3/class_ids.h"
#include "vst3/plugin.h"
#include "vst3/plugin_functions.h"

namespace ratebound {

namespace {

const vst3::BusInfo busInfoAudioInput = {
    vst3::kAudio, vst3::kInput, 1, u"Input", vst3::kMain, vst3::kBusDefaultActive,
};
const vst3::BusInfo busInfoAudioOutput = {
    vst3::kAudio, vst3::kOutput, 1, u"Output", vst3::kMain, vst3::kBusDefaultActive,
};

bool isAudioBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index) {
  return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
}

}  // namespace

vst3::tresult pluginInitialize(vst3::IComponent* self, vst3::FUnknown* context) {
  plugin* p = pluginFrom(self);
  if (p->context) return vst3::kResultFalse;
  // A null context is stored as well, so that a later initialize is still accepted.
  p->context = context;
  const float rate = rateDefault();
  p->parameters[paramIndexMaxRate] = rate;
  slewLimSetMaxRate(&p->coeffs, rate);
  p->channels = p->variant->channels;
  p->ready = false;
  p->active = false;
  p->inputBusActive = false;
  p->outputBusActive = false;
  return vst3::kResultOk;
}

vst3::tresult pluginTerminate(vst3::IComponent* self) {
  pluginFrom(self)->context = nullptr;
  return vst3::kResultOk;
}

vst3::tresult pluginGetControllerClassId(vst3::IComponent* self, char* classId) {
  if (!classId) return vst3::kResultFalse;
  memcpy(classId, pluginFrom(self)->variant->classes[1].cid->bytes, sizeof(vst3::Uid));
  return vst3::kResultOk;
}

vst3::tresult pluginSetIoMode(vst3::IComponent*, vst3::IoMode) { return vst3::kNotImplemented; }

int32_t pluginGetBusCount(vst3::IComponent*, vst3::MediaType type, vst3::BusDirection dir) {
  return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) ? 1 : 0;
}

vst3::tresult pluginGetBusInfo(vst3::IComponent* self, vst3::MediaType type, vst3::BusDirection dir,
                               int32_t index, vst3::BusInfo* bus) {
  if (!isAudioBus(type, dir, index)) return vst3::kInvalidArgument;
  *bus = dir == vst3::kInput ? busInfoAudioInput : busInfoAudioOutput;
  bus->channelCount = static_cast<int32_t>(pluginFrom(self)->channels);
  return vst3::kResultOk;
}

vst3::tresult pluginGetRoutingInfo(vst3::IComponent*, vst3::RoutingInfo*, vst3::RoutingInfo*) {
  return vst3::kNotImplemented;
}

vst3::tresult pluginActivateBus(vst3::IComponent* self, vst3::MediaType type,
                                vst3::BusDirection dir, int32_t index, vst3::TBool state) {
  if (!isAudioBus(type, dir, index)) return vst3::kInvalidArgument;
  plugin* p = pluginFrom(self);
  // Any nonzero byte is active. ready follows only at the next setActive(true).
  (dir == vst3::kInput ? p->inputBusActive : p->outputBusActive) = state != 0;
  return vst3::kResultOk;
}

vst3::tresult pluginSetActive(vst3::IComponent* self, vst3::TBool state) {
  plugin* p = pluginFrom(self);
  p->active = state != 0;
  if (!state) return vst3::kResultOk;
  p->ready = p->inputBusActive && p->outputBusActive;
  // The limiter is prepared even when not ready, so a later block finds defined steps.
  pluginRestartLimiter(p);
  return vst3::kResultOk;
}

namespace {

// The channel count of an arrangement the stereo module runs, or 0.
uint32_t channelsOf(vst3::SpeakerArrangement arrangement) {
  if (arrangement == vst3::kArrStereo) return 2;
  if (arrangement == vst3::kArrMono) return 1;
  return 0;
}

// The stereo module: stereo to stereo or mono to mono, chosen while inactive. A refused
// arrangement leaves the one before in place; an active processor keeps its channels, since its
// limiter states were prepared for them, and takes only the arrangement it already has.
vst3::tresult multichannelArrangements(plugin* p, const vst3::SpeakerArrangement* inputs,
                                       const vst3::SpeakerArrangement* outputs) {
  if (!inputs || !outputs) return vst3::kInvalidArgument;
  const uint32_t channels = channelsOf(inputs[0]);
  if (channels == 0 || outputs[0] != inputs[0]) return vst3::kResultFalse;
  if (p->active && channels != p->channels) return vst3::kResultFalse;
  p->channels = channels;
  return vst3::kResultOk;
}

}  // namespace

vst3::tresult pluginSetBusArrangements(vst3::IAudioProcessor* self,
                                       vst3::SpeakerArrangement* inputs, int32_t numIns,
                                       vst3::SpeakerArrangement* outputs, int32_t numOuts) {
  if (numIns < 0 || numOuts < 0) return vst3::kInvalidArgument;
  // The arrays are read only once the counts say they hold one entry each.
  if (numIns != 1 || numOuts != 1) return vst3::kResultFalse;
  plugin* p = pluginFrom(self);
  if (pluginIsMultichannel(p)) return multichannelArrangements(p, inputs, outputs);
  if (inputs[0] != vst3::kArrMono) return vst3::kResultFalse;
  if (outputs[0] != vst3::kArrMono) return vst3::kResultFalse;
  return vst3::kResultOk;
}

vst3::tresult pluginGetBusArrangement(vst3::IAudioProcessor* self, vst3::BusDirection dir,
                                      int32_t index, vst3::SpeakerArrangement* arr) {
  if ((dir != vst3::kInput && dir != vst3::kOutput) || index != 0) return vst3::kInvalidArgument;
  *arr = pluginFrom(self)->channels == 2 ? vst3::kArrStereo : vst3::kArrMono;
  return vst3::kResultOk;
}

vst3::tresult pluginCanProcessSampleSize(vst3::IAudioProcessor*, int32_t symbolicSampleSize) {
  return symbolicSampleSize == vst3::kSample32 ? vst3::kResultOk : vst3::kNotImplemented;
}

uint32_t pluginGetLatencySamples(vst3::IAudioProcessor*) { return 0; }

vst3::tresult pluginSetupProcessing(vst3::IAudioProcessor* self, vst3::ProcessSetup* setup) {
  if (!setup) return vst3::kInvalidArgument;
  if (!sampleRateFor(setup->sampleRate, &pluginFrom(self)->sampleRate))
    return vst3::kInvalidArgument;
  return vst3::kResultOk;
}

vst3::tresult pluginSetProcessing(vst3::IAudioProcessor*, vst3::TBool) {
  return vst3::kNotImplemented;
}

uint32_t pluginGetTailSamples(vst3::IAudioProcessor*) { return 0; }

uint32_t pluginGetProcessContextRequirements(vst3::IProcessContextRequirements*) { return 0; }

}  // namespace ratebound
