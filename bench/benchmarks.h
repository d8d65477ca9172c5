// Registration of the benchmark groups, called from the benchmark's main.
#pragma once

#include <cstdint>

inline constexpr int32_t kBenchBlockSizes[] = {32, 4096};

void registerKernelBenchmarks();
void registerProcessBenchmarks();
