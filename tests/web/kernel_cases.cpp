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
// state); in a two-channel case the sample among the blocks' four buffers one after the other,
// and a state -1 - (2 block + channel).
int32_t failedCase = -1, failedAt = 0;

// One case as the native test runs it: each block in its own allocation of its exact size. The
// number of differing outputs and states; with run false, none, only where the next case starts.
uint32_t checkCase(const uint32_t* w, bool run, bool useReference, const uint32_t** next) {
  const float up = fromBits(w[0]), down = fromBits(w[1]), sampleRate = fromBits(w[2]);
  const float y0 = fromBits(w[3]);
  const uint32_t dest = w[4], blocks = w[5], n = w[6];
  const uint32_t* splits = w + 7;
  const uint32_t* x = splits + blocks;
  const uint32_t* wantOut = x + n;
  const uint32_t* wantStates = wantOut + n;
  *next = wantStates + blocks;
  if (!run) return 0;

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

// One two-channel case as the native test runs it: per block four buffers, each in its own
// allocation of its exact size and filled with a NaN of its own, the signals in buffers 0 and 2,
// the channels' inputs and outputs among them as the case's layout says, and the rates of the
// block. The number of differing buffer samples and states.
uint32_t checkPairCase(const uint32_t* w, bool run, bool useReference, const uint32_t** next) {
  const float y0[2] = {fromBits(w[0]), fromBits(w[1])};
  const uint32_t in0 = w[2], out0 = w[3], in1 = w[4], out1 = w[5], blocks = w[6], n = w[7];
  const uint32_t* splits = w + 8;
  const uint32_t* rates = splits + blocks;
  const uint32_t* x[2] = {rates + 3 * blocks, rates + 3 * blocks + n};
  const uint32_t* wantOut = x[1] + n;
  const uint32_t* wantStates = wantOut + 4 * n;
  *next = wantStates + 2 * blocks;
  if (!run) return 0;

  slewLimCoeffs c{};
  slewLimState s[2] = {{y0[0]}, {y0[1]}};
  uint32_t differences = 0;
  uint32_t at = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t len = splits[b];
    slewLimSetSampleRate(&c, fromBits(rates[3 * b + 2]));
    c.maxRateUp = fromBits(rates[3 * b]);
    c.maxRateDown = fromBits(rates[3 * b + 1]);
    float* buf[4];
    for (uint32_t k = 0; k < 4; ++k) {
      buf[k] = static_cast<float*>(malloc(len * sizeof(float)));
      for (uint32_t i = 0; i < len; ++i) buf[k][i] = fromBits(0x7fa5a5a5 + k);
    }
    memcpy(buf[0], x[0] + at, len * sizeof(float));
    memcpy(buf[2], x[1] + at, len * sizeof(float));
    if (useReference) {
      reference(&c, &s[0], buf[in0], buf[out0], static_cast<int32_t>(len));
      reference(&c, &s[1], buf[in1], buf[out1], static_cast<int32_t>(len));
    } else {
      const float* in[2] = {buf[in0], buf[in1]};
      float* out[2] = {buf[out0], buf[out1]};
      slewLimProcessPair(&c, s, in, out, static_cast<int32_t>(len));
    }
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t i = 0; i < len; ++i) {
        if (bitsOf(buf[k][i]) == *wantOut++) continue;
        if (differences++ == 0) failedAt = static_cast<int32_t>(4 * at + k * len + i);
      }
      free(buf[k]);
    }
    for (uint32_t k = 0; k < 2; ++k)
      if (bitsOf(s[k].y) != wantStates[2 * b + k] && differences++ == 0)
        failedAt = -1 - static_cast<int32_t>(2 * b + k);
    at += len;
  }
  return differences;
}

}  // namespace

// The cases' file in the module's memory (malloc'd by the caller); useReference 0 runs the
// shipped kernel, 1 the reference loop; channels 1 checks the one-channel cases, 2 the
// two-channel ones. The number of differing outputs and states over those cases, or UINT32_MAX
// for a file that is not one. A failed case is numbered among the cases of its kind.
extern "C" uint32_t ratebound_check_kernel_cases(const uint32_t* words, uint32_t count,
                                                 uint32_t useReference, uint32_t channels) {
  if (count < 3 || words[0] != 0x434b4252u || (channels != 1 && channels != 2)) return UINT32_MAX;
  failedCase = -1;
  uint32_t differences = 0;
  const uint32_t* w = words + 3;
  for (uint32_t k = 0; k < words[1] + words[2]; ++k) {
    const bool pair = k >= words[1], run = pair == (channels == 2);
    const uint32_t d = pair ? checkPairCase(w, run, useReference != 0, &w)
                            : checkCase(w, run, useReference != 0, &w);
    if (!run) continue;
    if (d && failedCase < 0) failedCase = static_cast<int32_t>(pair ? k - words[1] : k);
    differences += d;
  }
  return w == words + count ? differences : UINT32_MAX;
}

extern "C" int32_t ratebound_failed_case() { return failedCase; }
extern "C" int32_t ratebound_failed_at() { return failedAt; }
extern "C" const char* ratebound_kernel_path() { return slewLimPathName(); }
