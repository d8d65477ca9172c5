// Registration of the benchmark groups, called from the benchmark's main.
#pragma once

#include <cstdint>

inline constexpr int32_t kBenchBlockSizes[] = {32, 512, 4096};

// The shipped kernel's paths are measured one by one, each forced for its runs
// (slewLimForcePath); a path this processor does not run is reported as skipped.
void registerKernelBenchmarks();
void registerProcessBenchmarks();
