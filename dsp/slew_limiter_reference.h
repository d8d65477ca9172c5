// The limiter's per-sample rule as a plain serial loop: the readable definition of the output, and
// the oracle the fast kernel is tested against bit for bit.
#pragma once

#include <stdint.h>

#include "dsp/slew_limiter.h"

// Limits n samples of x into out with the steps already in c (it does not refresh them). out may be
// null or x itself, as for slewLimProcess.
void slewLimRunReference(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                         int32_t n);

// Whether the calling thread's floating-point mode reads denormal operands as zero
// (denormals-are-zero on x86-64, FZ on AArch64), found by arithmetic, so without per-ISA code. The
// kernel and the reference loop ask it once per block.
bool slewLimReadsDenormalsAsZero(void);
