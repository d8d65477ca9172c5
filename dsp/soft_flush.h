// The native modules' denormal flush, done in software where the processor has no mode for it.
//
// Around process the native modules set the processor's flush bits (core/fp_mode.h): a denormal
// operand reads as zero and a denormal result becomes zero, each a zero of its sign. WebAssembly
// has no such mode, its arithmetic always keeps denormals, so its build flushes explicitly
// wherever a denormal could reach an output or a step, and so gives the native modules' bits:
// - the steps as they are derived from the sample rate and the rates (slew_limiter.cpp);
// - in the reference loop and the kernel, the state and the steps as a block reads them, and both
//   bounds, y - maxDec and y + maxInc, as they are formed.
// A denormal input sample needs nothing more: it reads as a zero of its sign wherever
// slewLimReadsDenormalsAsZero() says so, and in a build that flushes in software it always does.
// Other results (a guess of the kernel, a step between outputs) only steer the speculation, which
// verifies every output against the flushed rule.
#pragma once

#include <stdint.h>
#include <string.h>

// Whether this build flushes in software: the one per-ISA fact here.
#if defined(__wasm__)
inline constexpr bool slewLimSoftFlush = true;
#else
inline constexpr bool slewLimSoftFlush = false;
#endif

// v as the flush mode reads and writes it, in a build that flushes in software (a denormal becomes
// a zero of its sign); elsewhere v untouched. On the bits, so that no compiler's choice of
// instructions changes what it gives. static: each translation unit keeps its own copy.
static inline float slewLimFlushed(float v) {
  if constexpr (slewLimSoftFlush) {
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    if ((u & 0x7f800000u) == 0) u &= 0x80000000u;
    memcpy(&v, &u, sizeof v);
  }
  return v;
}
