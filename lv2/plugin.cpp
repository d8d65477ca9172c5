// The LV2 plug-in: one instance record over the core, and the descriptor hosts find through
// lv2_descriptor. Each entry translates one host call into the core's terms and nothing more.
#include <stdlib.h>
#include <string.h>

#include "core/fp_mode.h"
#include "core/limiter_control.h"
#include "lv2/abi.h"
#include "lv2/ports.h"

namespace ratebound::lv2 {

namespace {

struct Instance {
  slewLimCoeffs coeffs;
  slewLimState state;
  float sampleRate;  // Hz, fixed for the instance's life
  // Borrowed from the host through connect_port; null until connected.
  const float* in;
  float* out;
  const float* maxRate;
};

Instance* instanceFrom(LV2_Handle handle) { return static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const*) {
  float narrowed;
  if (!sampleRateFor(sampleRate, &narrowed)) return nullptr;
  Instance* p = static_cast<Instance*>(calloc(1, sizeof(Instance)));
  if (!p) return nullptr;
  p->sampleRate = narrowed;
  slewLimSetMaxRate(&p->coeffs, rateDefault());
  // A host that runs before activating still gets defined steps and a start from 0.
  limiterRestart(&p->coeffs, &p->state, p->sampleRate);
  return p;
}

// Hosts may connect at any time, also between runs; an index of no port is ignored.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
  Instance* p = instanceFrom(handle);
  switch (port) {
    case portIn:
      p->in = static_cast<const float*>(data);
      break;
    case portOut:
      p->out = static_cast<float*>(data);
      break;
    case portMaxRate:
      p->maxRate = static_cast<const float*>(data);
      break;
    default:
      break;
  }
}

void activate(LV2_Handle handle) {
  Instance* p = instanceFrom(handle);
  limiterRestart(&p->coeffs, &p->state, p->sampleRate);
}

void run(LV2_Handle handle, uint32_t frames) {
  Instance* p = instanceFrom(handle);
  // Denormals flushed to zero for the whole call, the rate's conversion included.
  const fpControl caller = fpFlushBegin();
  // The host may have written anything into the port: a NaN keeps the rate as it was, every
  // other value is held within the range.
  float rate;
  if (p->maxRate && rateFromPlain(*p->maxRate, &rate)) slewLimSetMaxRate(&p->coeffs, rate);
  limiterRun(&p->coeffs, &p->state, p->in, p->out, frames);
  fpFlushEnd(caller);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { free(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {
    pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

}  // namespace ratebound::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &ratebound::lv2::descriptor : nullptr;
}
