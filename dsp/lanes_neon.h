// The kernel's lanes on AArch64: NEON (Advanced SIMD), which every AArch64 processor has; four
// lanes (dsp/lanes.h). A single float is a plain float, which lives in lane 0 of a vector register
// anyway.
#pragma once

#include <arm_neon.h>
#include <stdint.h>
#include <string.h>

namespace lanes {

struct neon {
  using vec = float32x4_t;
  using one = float;
  static constexpr int kWidth = 4;
  static constexpr int kAllLanes = 15;

  static vec splat(float v) { return vdupq_n_f32(v); }
  static vec counting(float f) {
    const float v[4] = {f, f + 1.0f, f + 2.0f, f + 3.0f};
    return vld1q_f32(v);
  }
  static one make1(float v) { return v; }
  static one lane0(vec v) { return vgetq_lane_f32(v, 0); }
  static vec broadcast(one v) { return vdupq_n_f32(v); }
  static vec broadcastLast(vec v) { return vdupq_laneq_f32(v, 3); }
  static vec shiftIn(vec first, vec v) { return vextq_f32(first, v, 3); }
  // A table lookup of the four bytes of lane k into every lane.
  static vec broadcastLane(vec v, int k) {
    const uint8_t bytes[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const uint8x16_t index = vaddq_u8(vld1q_u8(bytes), vdupq_n_u8(static_cast<uint8_t>(4 * k)));
    return vreinterpretq_f32_u8(vqtbl1q_u8(vreinterpretq_u8_f32(v), index));
  }
  static vec keepFirst(vec a, vec b, int k) {
    const uint32_t lane[4] = {0, 1, 2, 3};
    return vbslq_f32(vcltq_u32(vld1q_u32(lane), vdupq_n_u32(static_cast<uint32_t>(k + 1))), a, b);
  }
  static vec load2(const float* a, const float* b) {
    return vsetq_lane_f32(*b, vsetq_lane_f32(*a, vdupq_n_f32(0.0f), 0), 1);
  }
  static void store2(float* a, float* b, vec v) {
    vst1q_lane_f32(a, v, 0);
    vst1q_lane_f32(b, v, 1);
  }
  static one lane1(vec v) { return vgetq_lane_f32(v, 1); }
  static vec make2(one a, one b) { return vsetq_lane_f32(b, vsetq_lane_f32(a, vdupq_n_f32(0.0f), 0), 1); }

  static one load1(const float* p) { return *p; }
  static void store1(float* p, one v) { *p = v; }
  static vec load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, vec v) { vst1q_f32(p, v); }

  static one add1(one a, one b) { return a + b; }
  static one sub1(one a, one b) { return a - b; }
  static vec add(vec a, vec b) { return vaddq_f32(a, b); }
  static vec sub(vec a, vec b) { return vsubq_f32(a, b); }
  static vec mul(vec a, vec b) { return vmulq_f32(a, b); }
  // FACGT: |m| > |d|, and m is positive wherever it is used.
  static vec absBelow(vec d, vec m) { return vreinterpretq_f32_u32(vcaltq_f32(d, m)); }

  // NEON's own maximum and minimum (vmaxq_f32, vminq_f32) return a NaN and order the zeros, so they
  // are not these: a compare and a bitwise select are, and the select passes the chosen lane's bits
  // on untouched.
  static one maxSelect1(one a, one b) { return a > b ? a : b; }
  static one minSelect1(one a, one b) { return a < b ? a : b; }
  static vec maxSelect(vec a, vec b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
  static vec minSelect(vec a, vec b) { return vbslq_f32(vcltq_f32(a, b), a, b); }

  // Lanes with a nonzero exponent keep every bit, the others those of keep.
  static vec denormalsToZero(vec v, vec keep) {
    const uint32x4_t u = vreinterpretq_u32_f32(v);
    const uint32x4_t kept =
        vorrq_u32(vtstq_u32(u, vdupq_n_u32(0x7f800000u)), vreinterpretq_u32_f32(keep));
    return vreinterpretq_f32_u32(vandq_u32(u, kept));
  }
  static one denormalToZero1(one v, one keep) {
    uint32_t u = bits1(v);
    if ((u & 0x7f800000u) == 0) u &= bits1(keep);
    memcpy(&v, &u, sizeof v);
    return v;
  }

  static uint32_t bits1(one v) {
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    return u;
  }
  static uint32x4_t equalBits(vec a, vec b) {
    return vceqq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b));
  }
  static int sameBits(vec a, vec b) {
    const uint32_t laneBit[4] = {1, 2, 4, 8};
    return static_cast<int>(vaddvq_u32(vandq_u32(equalBits(a, b), vld1q_u32(laneBit))));
  }
  static bool allSameBits(vec a, vec ga, vec b, vec gb) {
    return vminvq_u32(vandq_u32(equalBits(a, ga), equalBits(b, gb))) != 0;
  }

  static vec both(vec a, vec b) {
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
  }
  static int maskBits(vec m) {
    const uint32_t laneBit[4] = {1, 2, 4, 8};
    return static_cast<int>(vaddvq_u32(vandq_u32(vreinterpretq_u32_f32(m), vld1q_u32(laneBit))));
  }
  static bool allTrue(vec m) { return vminvq_u32(vreinterpretq_u32_f32(m)) != 0; }
};

}  // namespace lanes
