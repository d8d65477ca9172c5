// The shipped limiter kernel: the same outputs and final state as slewLimRunReference, bit for
// bit, for every input, but several samples per step where the signal lets it guess ahead. It has
// one path per set of lanes this processor may have (SSE2 and AVX2 on x86-64, NEON on AArch64,
// SIMD128 in WebAssembly), all giving the same bits; which one runs is chosen once, here, never per
// block.
#pragma once

#include <stdint.h>

#include "dsp/slew_limiter.h"

// Limits n samples of x into out with the steps already in c (it does not refresh them). out may be
// null or x itself; an out that overlaps x in any other way is run by the reference loop.
void slewLimRunFast(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n);

// Two channels with the same steps, s[k] running from x[k] into out[k], bit for bit as
// slewLimRunFast of channel 0 and then of channel 1. Where both write, each output is its own input
// or apart from it, and neither output touches the other channel's buffers (the inputs may be one),
// the two run side by side, their serial stretches in the lanes of one vector; otherwise one after
// the other.
void slewLimRunFastPair(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n);

// Picks the fastest path that this processor and its operating system run, unless one is chosen
// already. It asks the processor (CPUID on x86-64), which is slow under some hypervisors: call it
// where the limiter is made ready, off the audio thread, as a plug-in's activation does. A kernel
// run before any choice makes it on its first block. Safe from any thread.
void slewLimChoosePath(void);

// This build's paths, baseline first: index 0 up to slewLimPathCount() - 1, each with its name
// ("sse2", "avx2", "neon", "simd128"; null for any other index).
int32_t slewLimPathCount(void);
const char* slewLimPathNameAt(int32_t index);

// For tests and benchmarks: runs this build's path `index` from now on, or with
// slewLimPathOfChoice the one slewLimChoosePath picks, or with slewLimPathUnchosen none, as when
// the module was loaded (only while no block runs): the next block or choice chooses. False, and
// nothing changed, where this build has no such path or this processor does not run it.
constexpr int32_t slewLimPathOfChoice = -1;
constexpr int32_t slewLimPathUnchosen = -2;
bool slewLimForcePath(int32_t index);

// The name of the path that runs, choosing one if none is chosen yet.
const char* slewLimPathName(void);
