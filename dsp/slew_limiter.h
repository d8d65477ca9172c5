// A single-channel slew-rate limiter: each output follows the input but moves from the previous
// output by at most rate x samplePeriod per sample. Plain records, no allocation, no global state.
#pragma once

#include <stdint.h>

// All single precision: every operation rounds to float as it is formed, which the results rely on.
struct slewLimCoeffs {
  float samplePeriod;  // seconds per sample
  float maxInc;        // largest rise per sample, maxRateUp * samplePeriod (derived)
  float maxDec;        // largest fall per sample, maxRateDown * samplePeriod (derived, positive)
  float maxRateUp;     // units per second; +infinity: rising is not limited
  float maxRateDown;   // units per second; +infinity: falling is not limited
};

struct slewLimState {
  float y;  // the last output sample
};

void slewLimSetSampleRate(slewLimCoeffs* c, float sampleRate);
void slewLimSetMaxRate(slewLimCoeffs* c, float rate);  // both directions; steps follow later
void slewLimUpdateCoeffs(slewLimCoeffs* c);
void slewLimResetState(slewLimState* s);

// Refreshes the steps from the rates, then limits n samples of x into out. out may be null (the
// state still advances) or x itself (each sample is read before it is overwritten).
void slewLimProcess(slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n);
