// FPCR, the floating-point control register of AArch64. Included through core/fp_mode.h.
#pragma once

#include <stdint.h>

namespace ratebound {

using fpControl = uint64_t;

// FZ (bit 24): denormal operands and results of single- and double-precision arithmetic, scalar
// and vector, are zero. One bit does what MXCSR needs two for.
constexpr fpControl fpFlushBits = fpControl{1} << 24;
// Rounding mode (bits 22 and 23). The exception flags are in FPSR, a register of their own, so
// nothing done to FPCR touches them.
constexpr fpControl fpRoundingBits = fpControl{3} << 22;
constexpr fpControl fpFlagBits = 0;

// Plain system-register moves, which GCC and Clang both accept; their builtins for FPCR differ.
// The clobber keeps memory accesses from moving across a change of mode.
inline fpControl fpControlRead() {
  fpControl value;
  __asm__ volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
  return value;
}
inline void fpControlWrite(fpControl value) {
  __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory");
}

}  // namespace ratebound
