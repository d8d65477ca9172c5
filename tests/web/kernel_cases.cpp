// The native kernel differential tests' cases (tests/dsp/, KernelCases.WrittenForOtherBuilds)
// through this build's kernel and its reference loop: every output and state must carry the bits
// the native reference loop gave in the native modules' flush mode. A module of its own, with no
// imports, which Node loads (tests/web/kernel.test.mjs): the file's bytes are copied into its
// memory and checked case by case.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"

namespace {

enum Dest : uint32_t { kSeparate, kInPlace, kNone };

float fromBits(uint32_t u) {
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}

uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

void reference(slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  slewLimUpdateCoeffs(c);
  slewLimRunReference(c, s, x, out, n);
}

// Where the last check found its first difference: the case, and the sample (or -1 - block for a
// state).
int32_t failedCase = -1, failedAt = 0;

// One case as the native test runs it: each block in its own allocation of its exact size. The
// number of differing outputs and states.
uint32_t checkCase(const uint32_t* w, bool useReference, const uint32_t** next) {
  const float up = fromBits(w[0]), down = fromBits(w[1]), sampleRate = fromBits(w[2]);
  const float y0 = fromBits(w[3]);
  const uint32_t dest = w[4], blocks = w[5], n = w[6];
  const uint32_t* splits = w + 7;
  const uint32_t* x = splits + blocks;
  const uint32_t* wantOut = x + n;
  const uint32_t* wantStates = wantOut + n;
  *next = wantStates + blocks;

  slewLimCoeffs c{};
  slewLimSetSampleRate(&c, sampleRate);
  c.maxRateUp = up;
  c.maxRateDown = down;
  slewLimState s{y0};
  uint32_t differences = 0;
  uint32_t at = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t len = splits[b];
    float* in = static_cast<float*>(malloc(len * sizeof(float)));
    float* out = static_cast<float*>(malloc(len * sizeof(float)));
    memcpy(in, x + at, len * sizeof(float));
    for (uint32_t i = 0; i < len; ++i) out[i] = fromBits(0x7fa5a5a5);
    float* o = dest == kSeparate ? out : dest == kInPlace ? in : nullptr;
    if (useReference)
      reference(&c, &s, in, o, static_cast<int32_t>(len));
    else
      slewLimProcess(&c, &s, in, o, static_cast<int32_t>(len));
    const float* result = dest == kInPlace ? in : out;
    for (uint32_t i = 0; i < len; ++i) {
      if (bitsOf(result[i]) == wantOut[at + i]) continue;
      if (differences++ == 0) failedAt = static_cast<int32_t>(at + i);
    }
    if (bitsOf(s.y) != wantStates[b] && differences++ == 0) failedAt = -1 - static_cast<int32_t>(b);
    free(in);
    free(out);
    at += len;
  }
  return differences;
}

}  // namespace

// The cases' file in the module's memory (malloc'd by the caller); useReference 0 runs the
// shipped kernel, 1 the reference loop. The number of differing outputs and states over all
// cases, or UINT32_MAX for a file that is not one.
extern "C" uint32_t ratebound_check_kernel_cases(const uint32_t* words, uint32_t count,
                                                 uint32_t useReference) {
  if (count < 2 || words[0] != 0x434b4252u) return UINT32_MAX;
  failedCase = -1;
  uint32_t differences = 0;
  const uint32_t* w = words + 2;
  for (uint32_t k = 0; k < words[1]; ++k) {
    const uint32_t d = checkCase(w, useReference != 0, &w);
    if (d && failedCase < 0) failedCase = static_cast<int32_t>(k);
    differences += d;
  }
  return differences;
}

extern "C" int32_t ratebound_failed_case() { return failedCase; }
extern "C" int32_t ratebound_failed_at() { return failedAt; }
extern "C" const char* ratebound_kernel_path() { return slewLimPathName(); }
