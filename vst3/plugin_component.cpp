#include <float.h>
#include <string.h>

#include "dsp/slew_limiter_fast.h"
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

// Tested after the narrowing to float, which is what the limiter divides by, and with the
// limiter's own arithmetic: a rate that rounds to 0 or overflows, or one so small that the step
// at the parameter's largest value is infinite, would stop the limiting (an infinite step turns
// a single NaN input into NaN output for good).
bool usableSampleRate(float rate) {
  if (!(rate > 0.0f && rate <= FLT_MAX)) return false;
  slewLimCoeffs c;
  slewLimSetSampleRate(&c, rate);
  slewLimSetMaxRate(&c, static_cast<float>(parameterData[paramIndexMaxRate].max));
  slewLimUpdateCoeffs(&c);
  return c.maxInc <= FLT_MAX;
}

}  // namespace

vst3::tresult pluginInitialize(vst3::IComponent* self, vst3::FUnknown* context) {
  plugin* p = pluginFrom(self);
  if (p->context) return vst3::kResultFalse;
  // A null context is stored as well, so that a later initialize is still accepted.
  p->context = context;
  const float rate = static_cast<float>(parameterData[paramIndexMaxRate].def);
  p->parameters[paramIndexMaxRate] = rate;
  slewLimSetMaxRate(&p->coeffs, rate);
  p->ready = false;
  p->inputBusActive = false;
  p->outputBusActive = false;
  return vst3::kResultOk;
}

vst3::tresult pluginTerminate(vst3::IComponent* self) {
  pluginFrom(self)->context = nullptr;
  return vst3::kResultOk;
}

vst3::tresult pluginGetControllerClassId(vst3::IComponent*, char* classId) {
  if (!classId) return vst3::kResultFalse;
  memcpy(classId, dataControllerCID.bytes, sizeof dataControllerCID.bytes);
  return vst3::kResultOk;
}

vst3::tresult pluginSetIoMode(vst3::IComponent*, vst3::IoMode) { return vst3::kNotImplemented; }

int32_t pluginGetBusCount(vst3::IComponent*, vst3::MediaType type, vst3::BusDirection dir) {
  return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) ? 1 : 0;
}

vst3::tresult pluginGetBusInfo(vst3::IComponent*, vst3::MediaType type, vst3::BusDirection dir,
                               int32_t index, vst3::BusInfo* bus) {
  if (!isAudioBus(type, dir, index)) return vst3::kInvalidArgument;
  *bus = dir == vst3::kInput ? busInfoAudioInput : busInfoAudioOutput;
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
  if (!state) return vst3::kResultOk;
  plugin* p = pluginFrom(self);
  p->ready = p->inputBusActive && p->outputBusActive;
  // The limiter is prepared even when not ready, so a later block finds defined steps.
  slewLimSetSampleRate(&p->coeffs, p->sampleRate);
  slewLimUpdateCoeffs(&p->coeffs);
  slewLimResetState(&p->state);
  // Off the audio thread: the limiter asks the processor which kernel it runs, once.
  slewLimChoosePath();
  return vst3::kResultOk;
}

vst3::tresult pluginSetBusArrangements(vst3::IAudioProcessor*, vst3::SpeakerArrangement* inputs,
                                       int32_t numIns, vst3::SpeakerArrangement* outputs,
                                       int32_t numOuts) {
  if (numIns < 0 || numOuts < 0) return vst3::kInvalidArgument;
  // The arrays are read only once the counts say they hold one entry each.
  if (numIns != 1 || numOuts != 1) return vst3::kResultFalse;
  if (inputs[0] != vst3::kArrMono) return vst3::kResultFalse;
  if (outputs[0] != vst3::kArrMono) return vst3::kResultFalse;
  return vst3::kResultOk;
}

vst3::tresult pluginGetBusArrangement(vst3::IAudioProcessor*, vst3::BusDirection dir, int32_t index,
                                      vst3::SpeakerArrangement* arr) {
  if ((dir != vst3::kInput && dir != vst3::kOutput) || index != 0) return vst3::kInvalidArgument;
  *arr = vst3::kArrMono;
  return vst3::kResultOk;
}

vst3::tresult pluginCanProcessSampleSize(vst3::IAudioProcessor*, int32_t symbolicSampleSize) {
  return symbolicSampleSize == vst3::kSample32 ? vst3::kResultOk : vst3::kNotImplemented;
}

uint32_t pluginGetLatencySamples(vst3::IAudioProcessor*) { return 0; }

vst3::tresult pluginSetupProcessing(vst3::IAudioProcessor* self, vst3::ProcessSetup* setup) {
  if (!setup) return vst3::kInvalidArgument;
  const float rate = static_cast<float>(setup->sampleRate);
  if (!usableSampleRate(rate)) return vst3::kInvalidArgument;
  pluginFrom(self)->sampleRate = rate;
  return vst3::kResultOk;
}

vst3::tresult pluginSetProcessing(vst3::IAudioProcessor*, vst3::TBool) {
  return vst3::kNotImplemented;
}

uint32_t pluginGetTailSamples(vst3::IAudioProcessor*) { return 0; }

uint32_t pluginGetProcessContextRequirements(vst3::IProcessContextRequirements*) { return 0; }

}  // namespace ratebound
