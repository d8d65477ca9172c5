/*
 * Builds the processor record and the three function tables through which a host reaches it. The
 * first three entries of each table step back from their own table-pointer member to the record,
 * then share one query, one add and one release, so all interface pointers live on a single count.
 * The creator holds the first reference, and the release that reaches 0 frees the record. The
 * other entries are defined elsewhere and only listed here.
 */
#include "vst3/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "core/limiter_control.h"
#include "vst3/abi/uid.h"
#include "vst3/plugin_functions.h"

namespace ratebound {

plugin* pluginCreate(const ModuleVariant& variant) {
  plugin* p = static_cast<plugin*>(malloc(sizeof(plugin)));
  if (!p) return nullptr;
  // Cleared first so that padding and every field are defined whatever the host calls first.
  memset(p, 0, sizeof(plugin));
  p->vtblIComponent = &pluginVtblIComponent;
  p->vtblIAudioProcessor = &pluginVtblIAudioProcessor;
  p->vtblIProcessContextRequirements = &pluginVtblIProcessContextRequirements;
  p->refcount = 1;
  p->context = nullptr;
  // Must precede pluginRestartLimiter, which reads variant->channels to choose between state and
  // states. Only the address is kept, so the row has to outlive the record.
  p->variant = &variant;
  p->channels = variant.channels;
  const float rate = rateDefault();
  // Stored value and coefficients are set together: applyQueues skips a change equal to the stored
  // value, so a mismatch here would persist.
  p->parameters[paramIndexMaxRate] = rate;
  slewLimSetMaxRate(&p->coeffs, rate);
  // A host that skips setupProcessing still gets a limited signal at a common rate.
  p->sampleRate = 44100.0f;
  pluginRestartLimiter(p);
  for (uint32_t k = 0; k < limiterMaxChannels; ++k) {
    p->inputs[k] = nullptr;
    p->outputs[k] = nullptr;
  }
  // Until the host activates both buses and then calls setActive(true), pluginProcess writes
  // silence.
  p->ready = false;
  p->active = false;
  p->inputBusActive = false;
  p->outputBusActive = false;
  return p;
}

namespace {

// FUnknown and IPluginBase get the IComponent pointer, so a host sees the same identity whichever
// interface it asks through. `obj` is written on refusal too, as null, and must not be null
// itself.
vst3::tresult pluginQueryInterface(plugin* p, const char* iid, void** obj) {
  void* answer = nullptr;
  if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIPluginBase) ||
      vst3::uidEqual(iid, vst3::iidIComponent))
    answer = pluginAsComponent(p);
  else if (vst3::uidEqual(iid, vst3::iidIAudioProcessor))
    answer = pluginAsAudioProcessor(p);
  else if (vst3::uidEqual(iid, vst3::iidIProcessContextRequirements))
    answer = pluginAsProcessContextRequirements(p);
  *obj = answer;
  if (!answer) return vst3::kNoInterface;
  ++p->refcount;
  return vst3::kResultOk;
}

uint32_t pluginAddRef(plugin* p) { return ++p->refcount; }

// The count is copied because p is gone after free. Created at 1 and queried once makes 2; two
// releases then return 1 and 0. Freeing the block is enough, since context is borrowed and variant
// is not owned.
uint32_t pluginRelease(plugin* p) {
  const uint32_t count = --p->refcount;
  if (count == 0) free(p);
  return count;
}

vst3::tresult pluginIComponentQueryInterface(vst3::IComponent* self, const char* iid, void** obj) {
  return pluginQueryInterface(pluginFrom(self), iid, obj);
}
uint32_t pluginIComponentAddRef(vst3::IComponent* self) { return pluginAddRef(pluginFrom(self)); }
uint32_t pluginIComponentRelease(vst3::IComponent* self) { return pluginRelease(pluginFrom(self)); }

vst3::tresult pluginIAudioProcessorQueryInterface(vst3::IAudioProcessor* self, const char* iid,
                                                  void** obj) {
  return pluginQueryInterface(pluginFrom(self), iid, obj);
}
uint32_t pluginIAudioProcessorAddRef(vst3::IAudioProcessor* self) {
  return pluginAddRef(pluginFrom(self));
}
uint32_t pluginIAudioProcessorRelease(vst3::IAudioProcessor* self) {
  return pluginRelease(pluginFrom(self));
}

vst3::tresult pluginIProcessContextRequirementsQueryInterface(
    vst3::IProcessContextRequirements* self, const char* iid, void** obj) {
  return pluginQueryInterface(pluginFrom(self), iid, obj);
}
uint32_t pluginIProcessContextRequirementsAddRef(vst3::IProcessContextRequirements* self) {
  return pluginAddRef(pluginFrom(self));
}
uint32_t pluginIProcessContextRequirementsRelease(vst3::IProcessContextRequirements* self) {
  return pluginRelease(pluginFrom(self));
}

}  // namespace

// Hosts call by position, so the order is the binary interface: FUnknown's three entries,
// IPluginBase's two, then IComponent's own.
const vst3::IComponentVtbl pluginVtblIComponent = {
    pluginIComponentQueryInterface,
    pluginIComponentAddRef,
    pluginIComponentRelease,
    pluginInitialize,
    pluginTerminate,
    pluginGetControllerClassId,
    pluginSetIoMode,
    pluginGetBusCount,
    pluginGetBusInfo,
    pluginGetRoutingInfo,
    pluginActivateBus,
    pluginSetActive,
    pluginSetState,
    pluginGetState,
};

const vst3::IAudioProcessorVtbl pluginVtblIAudioProcessor = {
    pluginIAudioProcessorQueryInterface,
    pluginIAudioProcessorAddRef,
    pluginIAudioProcessorRelease,
    pluginSetBusArrangements,
    pluginGetBusArrangement,
    pluginCanProcessSampleSize,
    pluginGetLatencySamples,
    pluginSetupProcessing,
    pluginSetProcessing,
    pluginProcess,
    pluginGetTailSamples,
};

const vst3::IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements = {
    pluginIProcessContextRequirementsQueryInterface,
    pluginIProcessContextRequirementsAddRef,
    pluginIProcessContextRequirementsRelease,
    pluginGetProcessContextRequirements,
};

}  // namespace ratebound
