#include "dsp/slew_limiter.h"

#include "dsp/slew_limiter_fast.h"

void slewLimSetSampleRate(slewLimCoeffs* c, float sampleRate) {
  c->samplePeriod = 1.0f / sampleRate;
}

void slewLimSetMaxRate(slewLimCoeffs* c, float rate) {
  c->maxRateUp = rate;
  c->maxRateDown = rate;
}

void slewLimUpdateCoeffs(slewLimCoeffs* c) {
  c->maxInc = c->maxRateUp * c->samplePeriod;
  c->maxDec = c->maxRateDown * c->samplePeriod;
}

void slewLimResetState(slewLimState* s) { s->y = 0.0f; }

void slewLimProcess(slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  slewLimUpdateCoeffs(c);
  slewLimRunFast(c, s, x, out, n);
}

void slewLimProcessPair(slewLimCoeffs* c, slewLimState* s, const float* const* x, float* const* out,
                        int32_t n) {
  slewLimUpdateCoeffs(c);
  slewLimRunFastPair(c, s, x, out, n);
}
