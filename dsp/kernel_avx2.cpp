// The kernel over AVX2 lanes, chosen on x86-64 where the processor runs it. This unit alone is
// built with -mavx2 (dsp/CMakeLists.txt), and like everything without contraction: a fused
// multiply-add would change results. The upper halves of the YMM registers are cleared on the way
// out (compilers insert that too, but on the paths they judge dirty only), so that the caller's
// SSE code pays no transition penalty.
#include "dsp/kernel_paths.h"
#include "dsp/lanes_avx2.h"
#include "dsp/slew_limiter_kernel.h"

void slewLimRunAvx2(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n) {
  Kernel<lanes::avx2>::limitBlock(c, s, x, out, n);
  _mm256_zeroupper();
}

void slewLimRunPairAvx2(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n) {
  Kernel<lanes::avx2>::limitPair(c, s, x, out, n);
  _mm256_zeroupper();
}
