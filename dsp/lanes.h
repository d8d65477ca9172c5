// Four single-precision lanes and one float held in a register, with the few operations the
// limiter's fast kernel is written in: SSE2 on x86-64, NEON on AArch64. Each ISA's file gives the
// same names the same meaning, bit for bit; the kernel itself is written once, above them.
#pragma once

#if defined(__x86_64__)
#include "dsp/lanes_sse2.h"
#elif defined(__aarch64__)
#include "dsp/lanes_neon.h"
#else
#error "ratebound's fast kernel has lanes for x86-64 (SSE2) and AArch64 (NEON) only"
#endif
