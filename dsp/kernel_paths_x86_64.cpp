// The kernel's paths on x86-64: SSE2, which every x86-64 processor has, and AVX2 where the
// processor has it and the operating system saves the YMM registers across context switches.
// Asked of the processor directly (CPUID and xgetbv): __builtin_cpu_supports would need the
// constructor of libgcc, and the module has none.
#include <cpuid.h>

#include "dsp/kernel_paths.h"

namespace {

bool always() { return true; }

bool runsAvx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
  if ((c & osxsave) == 0 || (c & avx) == 0) return false;
  // XCR0 bit 1: the operating system saves the XMM state, bit 2: the upper halves of YMM.
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  if ((lo & 6u) != 6u) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  constexpr unsigned avx2 = 1u << 5;
  return (b & avx2) != 0;
}

}  // namespace

const slewLimKernelPath slewLimKernelPaths[] = {
    {"sse2", slewLimRunSse2, slewLimRunPairSse2, always},
    {"avx2", slewLimRunAvx2, slewLimRunPairAvx2, runsAvx2},
};
const int32_t slewLimKernelPathCount = sizeof slewLimKernelPaths / sizeof slewLimKernelPaths[0];
