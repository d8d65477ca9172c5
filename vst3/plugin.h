// The audio processor: one heap record answering IComponent, IAudioProcessor and
// IProcessContextRequirements, with one shared reference count.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dsp/slew_limiter.h"
#include "vst3/abi/component.h"
#include "vst3/abi/processing.h"
#include "vst3/interface_object.h"
#include "vst3/parameters.h"

namespace ratebound {

struct plugin {
  const vst3::IComponentVtbl* vtblIComponent;  // record start: the IComponent pointer
  const vst3::IAudioProcessorVtbl* vtblIAudioProcessor;
  const vst3::IProcessContextRequirementsVtbl* vtblIProcessContextRequirements;
  uint32_t refcount;
  vst3::FUnknown* context;  // borrowed from initialize, never counted; null when not initialized
  slewLimCoeffs coeffs;
  slewLimState state;
  float sampleRate;                  // Hz, from setupProcessing
  float parameters[parameterCount];  // plain values by parameter index
  float* inputs[1];                  // channel pointers of the block being processed
  float* outputs[1];
  bool ready;  // both buses were active at the last setActive(true)
  bool inputBusActive;
  bool outputBusActive;
};

extern const vst3::IComponentVtbl pluginVtblIComponent;
extern const vst3::IAudioProcessorVtbl pluginVtblIAudioProcessor;
extern const vst3::IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements;

// Allocates a processor holding one reference, with every field defined; null when out of memory.
plugin* pluginCreate();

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
