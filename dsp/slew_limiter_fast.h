// The shipped limiter kernel: the same outputs and final state as slewLimRunReference, bit for
// bit, for every input, but several samples per step where the signal lets it guess ahead.
#pragma once

#include <stdint.h>

#include "dsp/slew_limiter.h"

// Limits n samples of x into out with the steps already in c (it does not refresh them). out may be
// null or x itself; an out that overlaps x in any other way is run by the reference loop.
void slewLimRunFast(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n);
