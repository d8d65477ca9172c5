// MXCSR, the SSE control and status register of x86-64. Included through core/fp_mode.h.
#pragma once

#include <stdint.h>
#include <xmmintrin.h>

namespace ratebound {

using fpControl = uint32_t;

// Flush-to-zero (bit 15: denormal results become zero) and denormals-are-zero (bit 6: denormal
// operands read as zero).
constexpr fpControl fpFlushBits = 0x8040;
// Rounding control (bits 13 and 14) and the sticky exception flags (bits 0 to 5), which live in
// this register too.
constexpr fpControl fpRoundingBits = 0x6000;
constexpr fpControl fpFlagBits = 0x003f;

inline fpControl fpControlRead() { return _mm_getcsr(); }
inline void fpControlWrite(fpControl value) { _mm_setcsr(value); }

}  // namespace ratebound
