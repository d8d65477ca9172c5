// The audio processor: one heap record answering IComponent, IAudioProcessor and
// IProcessContextRequirements, with one shared reference count.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/limiter_control.h"
#include "dsp/slew_limiter.h"
#include "vst3/abi/component.h"
#include "vst3/abi/processing.h"
#include "vst3/interface_object.h"
#include "vst3/module_variant.h"
#include "vst3/parameters.h"

namespace ratebound {

struct plugin {
  const vst3::IComponentVtbl* vtblIComponent;  // record start: the IComponent pointer
  const vst3::IAudioProcessorVtbl* vtblIAudioProcessor;
  const vst3::IProcessContextRequirementsVtbl* vtblIProcessContextRequirements;
  uint32_t refcount;
  vst3::FUnknown* context;  // borrowed from initialize, never counted; null when not initialized
  const ModuleVariant* variant;  // the module's row: channels by default, parameter texts
  slewLimCoeffs coeffs;
  slewLimState state;                       // the mono module's limiter
  slewLimState states[limiterMaxChannels];  // the stereo module's, one per channel
  float sampleRate;                         // Hz, from setupProcessing
  float parameters[parameterCount];         // plain values by parameter index
  float* inputs[limiterMaxChannels];        // channel pointers of the block being processed
  float* outputs[limiterMaxChannels];
  uint32_t channels;  // of each bus, as last arranged: 1, or 2 in the stereo module
  bool ready;         // both buses were active at the last setActive(true)
  bool active;        // between setActive(true) and setActive(false)
  bool inputBusActive;
  bool outputBusActive;
};

extern const vst3::IComponentVtbl pluginVtblIComponent;
extern const vst3::IAudioProcessorVtbl pluginVtblIAudioProcessor;
extern const vst3::IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements;

// Allocates a processor of the module `variant` holding one reference, with every field defined;
// null when out of memory.
plugin* pluginCreate(const ModuleVariant& variant = monoModule);

// Whether the processor runs its channels through the core's multichannel run: the stereo
// module, in either of its arrangements. The mono module keeps its single-channel path.
inline bool pluginIsMultichannel(const plugin* p) { return p->variant->channels > 1; }

// Activation of the module's limiter or limiters: the steps follow the sample rate, every output
// starts again from 0.
inline void pluginRestartLimiter(plugin* p) {
  if (pluginIsMultichannel(p))
    limiterRestartChannels(&p->coeffs, p->states, limiterMaxChannels, p->sampleRate);
  else
    limiterRestart(&p->coeffs, &p->state, p->sampleRate);
}

inline vst3::IComponent* pluginAsComponent(plugin* p) {
  return interfaceOf<vst3::IComponent>(&p->vtblIComponent);
}
inline vst3::IAudioProcessor* pluginAsAudioProcessor(plugin* p) {
  return interfaceOf<vst3::IAudioProcessor>(&p->vtblIAudioProcessor);
}
inline vst3::IProcessContextRequirements* pluginAsProcessContextRequirements(plugin* p) {
  return interfaceOf<vst3::IProcessContextRequirements>(&p->vtblIProcessContextRequirements);
}

inline plugin* pluginFrom(vst3::IComponent* i) {
  return recordOf<plugin, offsetof(plugin, vtblIComponent)>(i);
}
inline plugin* pluginFrom(vst3::IAudioProcessor* i) {
  return recordOf<plugin, offsetof(plugin, vtblIAudioProcessor)>(i);
}
inline plugin* pluginFrom(vst3::IProcessContextRequirements* i) {
  return recordOf<plugin, offsetof(plugin, vtblIProcessContextRequirements)>(i);
}

}  // namespace ratebound
