// The fast kernel's paths: one build of dsp/slew_limiter_kernel.h per set of lanes, and the table
// of those this build's ISA has, baseline first, each with its own test of whether the processor
// and the operating system run it. The table and the tests are the one per-ISA part of choosing
// (dsp/kernel_paths_x86_64.cpp, dsp/kernel_paths_aarch64.cpp,
// dsp/kernel_paths_wasm32.cpp); slew_limiter_fast.cpp chooses.
#pragma once

#include <stdint.h>

#include "dsp/slew_limiter.h"

using slewLimKernel = void (*)(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                               int32_t n);
// Two channels, s[k] running from x[k] into out[k]: each out[k] not null, and x[k] itself or
// overlapping no buffer of either channel; the two inputs may be one.
using slewLimPairKernel = void (*)(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                                   float* const* out, int32_t n);

// Each kernel limits n samples of x into out with the steps already in c; out is null, x itself,
// or does not overlap x. Each is defined in dsp/kernel_<lanes>.cpp, built for its ISA only.
void slewLimRunSse2(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n);
void slewLimRunAvx2(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n);
void slewLimRunNeon(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n);
void slewLimRunSimd128(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                       int32_t n);
void slewLimRunPairSse2(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n);
void slewLimRunPairAvx2(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n);
void slewLimRunPairNeon(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n);
void slewLimRunPairSimd128(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                           float* const* out, int32_t n);

struct slewLimKernelPath {
  const char* name;
  slewLimKernel run;
  slewLimPairKernel runPair;
  bool (*runsHere)();  // asks the processor; not free, so asked once
};

extern const slewLimKernelPath slewLimKernelPaths[];
extern const int32_t slewLimKernelPathCount;
