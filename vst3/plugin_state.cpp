#include "vst3/plugin.h"
#include "vst3/plugin_functions.h"
#include "vst3/rate_state.h"

namespace ratebound {

vst3::tresult pluginGetState(vst3::IComponent* self, vst3::IBStream* stream) {
  const float rate = pluginFrom(self)->parameters[paramIndexMaxRate];
  return rateStateWrite(stream, rate) ? vst3::kResultOk : vst3::kResultFalse;
}

// The new rate reaches the per-sample steps at the next processed block or activation; the
// limiter's last output is kept, so the signal continues without a jump.
vst3::tresult pluginSetState(vst3::IComponent* self, vst3::IBStream* stream) {
  float rate;
  if (!rateStateRead(stream, &rate)) return vst3::kResultFalse;
  plugin* p = pluginFrom(self);
  p->parameters[paramIndexMaxRate] = rate;
  slewLimSetMaxRate(&p->coeffs, rate);
  return vst3::kResultOk;
}

}  // namespace ratebound
