// The kernel over SSE2 lanes: the baseline path on x86-64.
#include "dsp/kernel_paths.h"
#include "dsp/lanes_sse2.h"
#include "dsp/slew_limiter_kernel.h"

void slewLimRunSse2(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n) {
  Kernel<lanes::sse2>::limitBlock(c, s, x, out, n);
}

void slewLimRunPairSse2(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n) {
  Kernel<lanes::sse2>::limitPair(c, s, x, out, n);
}
