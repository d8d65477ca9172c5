// The calling thread's floating-point control register, with the bits that flush denormals to
// zero, behind one small interface: MXCSR on x86-64, FPCR on AArch64, none in WebAssembly (whose
// limiter flushes in software, dsp/soft_flush.h). process sets the bits for its call and puts the
// caller's back without knowing which register it is.
#pragma once

#if defined(__x86_64__)
#include "core/fp_mode_x86_64.h"
#elif defined(__aarch64__)
#include "core/fp_mode_aarch64.h"
#elif defined(__wasm32__)
#include "core/fp_mode_wasm32.h"
#else
#error "ratebound knows the floating-point control register of x86-64, AArch64 and wasm32 only"
#endif

namespace ratebound {

// A write of the register orders memory accesses but not arithmetic: the compiler may move a
// floating-point operation of the caller's code across it. The mode holds for work done in
// functions called between fpFlushBegin and fpFlushEnd that the compiler cannot see into (the
// limiter kernel and the parameter walk are out-of-line calls into other functions); keep it so
// if process is ever inlined further or built with link-time optimisation.
//
// Sets the flush bits for the call and returns the register as the caller had it. Writing the
// register is slow on some cores and most hosts run their audio threads with the bits set
// already, so it is written only when a bit changes.
inline fpControl fpFlushBegin() {
  const fpControl caller = fpControlRead();
  if ((caller & fpFlushBits) != fpFlushBits) fpControlWrite(caller | fpFlushBits);
  return caller;
}

// Puts the caller's flush bits back and leaves every other bit as it is now (rounding, masks,
// exception flags raised during the call). The register is read again rather than assumed: the
// host's callbacks run in between and may have changed it. Written only if the bits differ.
inline void fpFlushEnd(fpControl caller) {
  const fpControl now = fpControlRead();
  if ((now & fpFlushBits) != (caller & fpFlushBits))
    fpControlWrite((now & ~fpFlushBits) | (caller & fpFlushBits));
}

}  // namespace ratebound
