// The kernel's lanes on x86-64 that every x86-64 processor has: SSE2, four lanes (dsp/lanes.h). A
// single float is lane 0 of a register, so that it moves to and from the four lanes without
// leaving it.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

namespace lanes {

// Wraps SSE2 intrinsics as stateless static functions on a register of four floats. Tests give
// masks, vectors whose lanes are all ones or all zeros, which both combines and maskBits and
// allTrue reduce to an int or a bool. Since vec and one are the same register type here, the
// compiler does not catch one passed for the other: a one must go through broadcast or make2
// before its upper lanes mean anything.
struct sse2 {
  using vec = __m128;
  using one = __m128;  // lane 0; the others are don't-care
  static constexpr int kWidth = 4;
  static constexpr int kAllLanes = 15;

  static vec splat(float v) { return _mm_set1_ps(v); }
  static vec counting(float f) { return _mm_setr_ps(f, f + 1.0f, f + 2.0f, f + 3.0f); }
  static one make1(float v) { return _mm_set_ss(v); }
  static one lane0(vec v) { return v; }
  static vec broadcast(one v) { return _mm_shuffle_ps(v, v, 0); }
  static vec broadcastLast(vec v) { return _mm_shuffle_ps(v, v, 0xFF); }
  static vec shiftIn(vec first, vec v) {
    // t is {first3, first3, v0, v0}; the second shuffle takes t's lanes 0 and 2, then v's 1 and 2,
    // giving {first3, v0, v1, v2}.
    const __m128 t = _mm_shuffle_ps(first, v, _MM_SHUFFLE(0, 0, 3, 3));
    return _mm_shuffle_ps(t, v, _MM_SHUFFLE(2, 1, 2, 0));
  }
  // SSE2 has no shuffle by a run-time index: lane k alone is kept, and ORed across the vector.
  static vec broadcastLane(vec v, int k) {
    const __m128i only = _mm_cmpeq_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3));
    __m128i t = _mm_and_si128(_mm_castps_si128(v), only);
    // With k = 2, t goes from {0, 0, v2, 0} to {v2, 0, v2, 0} here, and the next line fills the
    // odd lanes. Integer ORs with zero keep a NaN's bits.
    t = _mm_or_si128(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm_or_si128(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_castsi128_ps(t);
  }
  // Lanes 0 to k come from a, the rest from b: k = 1 gives {a0, a1, b2, b3}, k = -1 all of b.
  static vec keepFirst(vec a, vec b, int k) {
    const __m128 first =
        _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(k + 1), _mm_setr_epi32(0, 1, 2, 3)));
    return _mm_or_ps(_mm_and_ps(first, a), _mm_andnot_ps(first, b));
  }
  static vec load2(const float* a, const float* b) {
    return _mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b));
  }
  static void store2(float* a, float* b, vec v) {
    _mm_store_ss(a, v);
    _mm_store_ss(b, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
  }
  static one lane1(vec v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
  static vec make2(one a, one b) {
    // The moves onto zero clear the don't-care lanes, as lane 1 of a and b would otherwise land in
    // lanes 2 and 3.
    return _mm_unpacklo_ps(_mm_move_ss(_mm_setzero_ps(), a), _mm_move_ss(_mm_setzero_ps(), b));
  }

  static one load1(const float* p) { return _mm_load_ss(p); }
  static void store1(float* p, one v) { _mm_store_ss(p, v); }
  static vec load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, vec v) { _mm_storeu_ps(p, v); }

  static one add1(one a, one b) { return _mm_add_ss(a, b); }
  static one sub1(one a, one b) { return _mm_sub_ss(a, b); }
  static vec add(vec a, vec b) { return _mm_add_ps(a, b); }
  static vec sub(vec a, vec b) { return _mm_sub_ps(a, b); }
  static vec mul(vec a, vec b) { return _mm_mul_ps(a, b); }
  // -0.0f is the sign bit alone, so clearing it gives |d|. A NaN on either side makes the lane
  // false.
  static vec absBelow(vec d, vec m) { return _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), m); }

  // SSE's maximum and minimum are defined as just these selects (and so are not commutative).
  static one maxSelect1(one a, one b) { return _mm_max_ss(a, b); }
  static one minSelect1(one a, one b) { return _mm_min_ss(a, b); }
  static vec maxSelect(vec a, vec b) { return _mm_max_ps(a, b); }
  static vec minSelect(vec a, vec b) { return _mm_min_ps(a, b); }

  static vec denormalsToZero(vec v, vec keep) {
    const __m128i u = _mm_castps_si128(v);
    const __m128i tiny =
        _mm_cmpeq_epi32(_mm_and_si128(u, _mm_set1_epi32(0x7f800000)), _mm_setzero_si128());
    // Only lanes with a zero exponent are ANDed with keep: a keep of 0x80000000 turns 0x80000001
    // into a zero of the same sign.
    const __m128i clear = _mm_andnot_si128(_mm_castps_si128(keep), tiny);
    return _mm_castsi128_ps(_mm_andnot_si128(clear, u));
  }
  static one denormalToZero1(one v, one keep) { return denormalsToZero(v, keep); }

  static uint32_t bits1(one v) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(v)));
  }
  // An integer compare, so identical NaNs are equal and +0 differs from -0.
  static __m128i equalBits(vec a, vec b) {
    return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
  }
  static int sameBits(vec a, vec b) { return _mm_movemask_ps(_mm_castsi128_ps(equalBits(a, b))); }
  static bool allSameBits(vec a, vec ga, vec b, vec gb) {
    const __m128i both = _mm_and_si128(equalBits(a, ga), equalBits(b, gb));
    return _mm_movemask_ps(_mm_castsi128_ps(both)) == kAllLanes;
  }

  static vec both(vec a, vec b) { return _mm_and_ps(a, b); }
  // Reads only each lane's sign bit, so m must be a true mask.
  static int maskBits(vec m) { return _mm_movemask_ps(m); }
  static bool allTrue(vec m) { return _mm_movemask_ps(m) == kAllLanes; }
};

}  // namespace lanes
