// The kernel over SIMD128 lanes: the one path in WebAssembly.
#include "dsp/kernel_paths.h"
#include "dsp/lanes_simd128.h"
#include "dsp/slew_limiter_kernel.h"

void slewLimRunSimd128(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                       int32_t n) {
  Kernel<lanes::simd128>::limitBlock(c, s, x, out, n);
}

void slewLimRunPairSimd128(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                           float* const* out, int32_t n) {
  Kernel<lanes::simd128>::limitPair(c, s, x, out, n);
}
