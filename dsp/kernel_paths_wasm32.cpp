// The kernel's path in WebAssembly: SIMD128, chosen when the module is built. An engine without it
// refuses to compile the module, so there is nothing to ask at run time.
#include "dsp/kernel_paths.h"

namespace {

bool always() { return true; }

}  // namespace

const slewLimKernelPath slewLimKernelPaths[] = {
    {"simd128", slewLimRunSimd128, slewLimRunPairSimd128, always},
};
const int32_t slewLimKernelPathCount = sizeof slewLimKernelPaths / sizeof slewLimKernelPaths[0];
