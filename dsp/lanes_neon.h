// The kernel's lanes on AArch64: NEON (Advanced SIMD), which every AArch64 processor has.
// Included through dsp/lanes.h. A single float is a plain float, which lives in lane 0 of a
// vector register anyway.
#pragma once

#include <arm_neon.h>
#include <stdint.h>
#include <string.h>

namespace lanes {

using f32x4 = float32x4_t;
using f32x1 = float;

inline f32x4 splat(float v) { return vdupq_n_f32(v); }
inline f32x4 make4(float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  return vld1q_f32(v);
}
inline f32x1 make1(float v) { return v; }
inline f32x1 lane0(f32x4 v) { return vgetq_lane_f32(v, 0); }
inline f32x4 broadcast(f32x1 v) { return vdupq_n_f32(v); }
inline f32x4 broadcast3(f32x4 v) { return vdupq_laneq_f32(v, 3); }
// {first lane 3, v lanes 0..2}
inline f32x4 shiftIn(f32x4 first, f32x4 v) { return vextq_f32(first, v, 3); }

inline f32x1 load1(const float* p) { return *p; }
inline void store1(float* p, f32x1 v) { *p = v; }
inline f32x4 load4(const float* p) { return vld1q_f32(p); }
inline void store4(float* p, f32x4 v) { vst1q_f32(p, v); }

inline f32x1 add1(f32x1 a, f32x1 b) { return a + b; }
inline f32x1 sub1(f32x1 a, f32x1 b) { return a - b; }
inline f32x4 add4(f32x4 a, f32x4 b) { return vaddq_f32(a, b); }
inline f32x4 sub4(f32x4 a, f32x4 b) { return vsubq_f32(a, b); }
inline f32x4 mul4(f32x4 a, f32x4 b) { return vmulq_f32(a, b); }

// a > b ? a : b and a < b ? a : b, exactly: b wherever either is NaN. NEON's own maximum and
// minimum (vmaxq_f32, vminq_f32) return a NaN and order the zeros, so they are not these: a compare
// and a bitwise select are, and the select passes the chosen lane's bits on untouched.
inline f32x1 maxSelect1(f32x1 a, f32x1 b) { return a > b ? a : b; }
inline f32x1 minSelect1(f32x1 a, f32x1 b) { return a < b ? a : b; }
inline f32x4 maxSelect4(f32x4 a, f32x4 b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
inline f32x4 minSelect4(f32x4 a, f32x4 b) { return vbslq_f32(vcltq_f32(a, b), a, b); }

// Denormal lanes as zeros of their sign, on the bits, whatever the mode: lanes with a nonzero
// exponent keep every bit, the others their sign.
inline f32x4 denormalsToZero4(f32x4 v) {
  const uint32x4_t u = vreinterpretq_u32_f32(v);
  const uint32x4_t keep =
      vorrq_u32(vtstq_u32(u, vdupq_n_u32(0x7f800000u)), vdupq_n_u32(0x80000000u));
  return vreinterpretq_f32_u32(vandq_u32(u, keep));
}
inline f32x1 denormalToZero1(f32x1 v) {
  uint32_t u;
  memcpy(&u, &v, sizeof u);
  if ((u & 0x7f800000u) == 0) u &= 0x80000000u;
  memcpy(&v, &u, sizeof v);
  return v;
}

inline uint32_t bits1(f32x1 v) {
  uint32_t u;
  memcpy(&u, &v, sizeof u);
  return u;
}

inline uint32x4_t equalBits(f32x4 a, f32x4 b) {
  return vceqq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b));
}
// Bit k set where lane k of a and b hold the same bits.
inline int sameBits(f32x4 a, f32x4 b) {
  static const uint32_t laneBit[4] = {1, 2, 4, 8};
  return static_cast<int>(vaddvq_u32(vandq_u32(equalBits(a, b), vld1q_u32(laneBit))));
}
// Whether a holds the bits of ga and b those of gb, in every lane.
inline bool allSameBits(f32x4 a, f32x4 ga, f32x4 b, f32x4 gb) {
  return vminvq_u32(vandq_u32(equalBits(a, ga), equalBits(b, gb))) != 0;
}

}  // namespace lanes
