/*
 * Turns a host's sample rates, parameter values and audio blocks into calls on the slew limiter.
 * One set of coefficients serves all channels of an instance while each channel keeps its own
 * state, so the multichannel functions loop over the mono ones. A span shifts the buffer pointers
 * and then takes the whole-block path.
 */
#include "core/limiter_control.h"

#include <float.h>
#include <stdint.h>
#include <string.h>

#include "core/parameters.h"
#include "dsp/slew_limiter_fast.h"

namespace ratebound {

float rateDefault() { return static_cast<float>(parameterData[paramIndexMaxRate].def); }

bool sampleRateFor(double hz, float* narrowed) {
  // Tested after the narrowing and with the limiter's own arithmetic.
  const float rate = static_cast<float>(hz);
  // The negated test makes a NaN fail too; 1e-50 narrows to 0 and 1e39 to infinity, and both are
  // refused.
  if (!(rate > 0.0f && rate <= FLT_MAX)) return false;
  slewLimCoeffs c;
  slewLimSetSampleRate(&c, rate);
  slewLimSetMaxRate(&c, static_cast<float>(parameterData[paramIndexMaxRate].max));
  slewLimUpdateCoeffs(&c);
  if (!(c.maxInc <= FLT_MAX)) return false;
  *narrowed = rate;
  return true;
}

bool rateFromPlain(double plain, float* rate) {
  // paramLimit passes a NaN through, so it is stopped here; a normalized 2.0 maps to about 1e8 and
  // is held at 10000.
  if (plain != plain) return false;
  *rate = paramRunningValue(paramIndexMaxRate, plain);
  return true;
}

bool rateFromNormalized(double normalized, float* rate) {
  return rateFromPlain(paramToPlain(paramIndexMaxRate, normalized), rate);
}

void limiterRestart(slewLimCoeffs* c, slewLimState* s, float sampleRate) {
  slewLimSetSampleRate(c, sampleRate);
  slewLimUpdateCoeffs(c);
  slewLimResetState(s);
  // Off the audio thread in every format: the limiter asks the processor which kernel it runs,
  // once.
  slewLimChoosePath();
}

void limiterRun(slewLimCoeffs* c, slewLimState* s, const float* in, float* out, uint32_t frames) {
  if (!in) {
    if (out && frames > 0) memset(out, 0, static_cast<size_t>(frames) * sizeof(float));
    return;
  }
  while (frames > 0) {
    // 3000000000 frames run as 2147483647 and then 852516353, the second piece going on from the
    // state the first left.
    const int32_t n = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    slewLimProcess(c, s, in, out, n);
    in += n;
    if (out) out += n;
    frames -= static_cast<uint32_t>(n);
  }
}

void limiterRestartChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                            float sampleRate) {
  // This resets states[0] too, so the loop starts at 1 and channels must be at least 1.
  limiterRestart(c, &states[0], sampleRate);
  for (uint32_t k = 1; k < channels; ++k) slewLimResetState(&states[k]);
}

bool limiterRunChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                        const float* const* in, float* const* out, uint32_t frames) {
  bool complete = in && out;
  // Every buffer is checked before the first channel runs, so the states cannot advance for some
  // channels only.
  for (uint32_t k = 0; complete && k < channels; ++k) complete = in[k] && out[k];
  if (!complete) {
    for (uint32_t k = 0; out && k < channels; ++k)
      if (out[k] && frames > 0) memset(out[k], 0, static_cast<size_t>(frames) * sizeof(float));
    return false;
  }
  for (uint32_t k = 0; k < channels; ++k) limiterRun(c, &states[k], in[k], out[k], frames);
  return true;
}

bool limiterRunChannelSpan(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                           const float* const* in, float* const* out, uint32_t from, uint32_t to) {
  // These arrays bound channels to limiterMaxChannels; from must not exceed to, or the unsigned to
  // - from wraps.
  const float* inAt[limiterMaxChannels];
  float* outAt[limiterMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    inAt[k] = in[k] + from;
    outAt[k] = out[k] + from;
  }
  return limiterRunChannels(c, states, channels, inAt, outAt, to - from);
}

}  // namespace ratebound
