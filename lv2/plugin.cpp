// The LV2 plug-ins, mono and stereo: one instance record over the core, and the descriptors
// hosts find through lv2_descriptor. Each entry translates one host call into the core's terms
// and nothing more.
#include <stdlib.h>
#include <string.h>

#include "core/fp_mode.h"
#include "core/limiter_control.h"
#include "lv2/abi.h"
#include "lv2/ports.h"

namespace ratebound::lv2 {

namespace {

struct Instance {
  const PluginDeclaration* plugin;  // which of the bundle's plug-ins: its channels and ports
  slewLimCoeffs coeffs;
  slewLimState states[limiterMaxChannels];
  float sampleRate;  // Hz, fixed for the instance's life
  // Borrowed from the host through connect_port; null until connected.
  const float* in[limiterMaxChannels];
  float* out[limiterMaxChannels];
  const float* maxRate;
};

Instance* instanceFrom(LV2_Handle handle) { return static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const*);
void connectPort(LV2_Handle handle, uint32_t port, void* data);
void activate(LV2_Handle handle);
void run(LV2_Handle handle, uint32_t frames);
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle handle) { free(handle); }
const void* extensionData(const char*) { return nullptr; }

// One per declared plug-in, in the same order.
constinit const LV2_Descriptor descriptors[pluginCount] = {
    {plugins[0].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
    {plugins[1].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
};

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const*) {
  const PluginDeclaration* plugin = nullptr;
  for (uint32_t i = 0; i < pluginCount; ++i)
    if (descriptor == &descriptors[i]) plugin = &plugins[i];
  float narrowed;
  if (!plugin || !sampleRateFor(sampleRate, &narrowed)) return nullptr;
  Instance* p = static_cast<Instance*>(calloc(1, sizeof(Instance)));
  if (!p) return nullptr;
  p->plugin = plugin;
  p->sampleRate = narrowed;
  slewLimSetMaxRate(&p->coeffs, rateDefault());
  // A host that runs before activating still gets defined steps and a start from 0.
  limiterRestartChannels(&p->coeffs, p->states, plugin->channels, p->sampleRate);
  return p;
}

// Hosts may connect at any time, also between runs; an index of no port is ignored.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
  Instance* p = instanceFrom(handle);
  if (port >= p->plugin->portCount) return;
  const PortDeclaration& declared = p->plugin->ports[port];
  switch (declared.kind) {
    case portKindAudioInput:
      p->in[declared.channel] = static_cast<const float*>(data);
      break;
    case portKindAudioOutput:
      p->out[declared.channel] = static_cast<float*>(data);
      break;
    default:
      p->maxRate = static_cast<const float*>(data);
      break;
  }
}

void activate(LV2_Handle handle) {
  Instance* p = instanceFrom(handle);
  limiterRestartChannels(&p->coeffs, p->states, p->plugin->channels, p->sampleRate);
}

void run(LV2_Handle handle, uint32_t frames) {
  Instance* p = instanceFrom(handle);
  // Denormals flushed to zero for the whole call, the rate's conversion included.
  const fpControl caller = fpFlushBegin();
  // The host may have written anything into the port: a NaN keeps the rate as it was, every
  // other value is held within the range.
  float rate;
  if (p->maxRate && rateFromPlain(*p->maxRate, &rate)) slewLimSetMaxRate(&p->coeffs, rate);
  // LV2 has no way to report a block it could not run. The mono plug-in keeps its rule for a
  // missing buffer (no input: silence, the limiter at rest; no output: the limiter advances);
  // the stereo one runs no channel unless it has every buffer, so that its channels stay in
  // step, and silences the outputs it has.
  if (p->plugin->channels == 1)
    limiterRun(&p->coeffs, &p->states[0], p->in[0], p->out[0], frames);
  else
    limiterRunChannels(&p->coeffs, p->states, p->plugin->channels, p->in, p->out, frames);
  fpFlushEnd(caller);
}

}  // namespace

}  // namespace ratebound::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < ratebound::lv2::pluginCount ? &ratebound::lv2::descriptors[index] : nullptr;
}
