#include "dsp/slew_limiter.h"

#include "dsp/slew_limiter_fast.h"
#include "dsp/soft_flush.h"

void slewLimSetSampleRate(slewLimCoeffs* c, float sampleRate) {
  c->samplePeriod = 1.0f / sampleRate;
}

void slewLimSetMaxRate(slewLimCoeffs* c, float rate) {
  c->maxRateUp = rate;
  c->maxRateDown = rate;
}

// Runs inside the flush mode's scope in every format, so its operands and results are flushed
// where the processor does not (a denormal sample period of a huge sample rate reads as 0).
void slewLimUpdateCoeffs(slewLimCoeffs* c) {
  const float period = slewLimFlushed(c->samplePeriod);
  c->maxInc = slewLimFlushed(slewLimFlushed(c->maxRateUp) * period);
  c->maxDec = slewLimFlushed(slewLimFlushed(c->maxRateDown) * period);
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
