// The kernel's path on AArch64: NEON, which every AArch64 processor has.
#include "dsp/kernel_paths.h"

namespace {

bool always() { return true; }

}  // namespace

const slewLimKernelPath slewLimKernelPaths[] = {
    {"neon", slewLimRunNeon, slewLimRunPairNeon, always},
};
const int32_t slewLimKernelPathCount = sizeof slewLimKernelPaths / sizeof slewLimKernelPaths[0];
