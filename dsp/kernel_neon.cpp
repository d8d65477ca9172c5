// The kernel over NEON lanes: the path on AArch64.
#include "dsp/kernel_paths.h"
#include "dsp/lanes_neon.h"
#include "dsp/slew_limiter_kernel.h"

// The "neon" table row holds this function's address, so its signature must stay that of
// slewLimKernel.
void slewLimRunNeon(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n) {
  Kernel<lanes::neon>::limitBlock(c, s, x, out, n);
}

void slewLimRunPairNeon(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n) {
  // One call advances both channels, s[0] and s[1].
  Kernel<lanes::neon>::limitPair(c, s, x, out, n);
}
