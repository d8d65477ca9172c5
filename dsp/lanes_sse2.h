// The kernel's lanes on x86-64: SSE2, which every x86-64 processor has. Included through
// dsp/lanes.h. A single float is lane 0 of a register, so that it moves to and from the four
// lanes without leaving it.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

namespace lanes {

using f32x4 = __m128;
using f32x1 = __m128;  // lane 0; the others are don't-care

inline f32x4 splat(float v) { return _mm_set1_ps(v); }
inline f32x4 make4(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
inline f32x1 make1(float v) { return _mm_set_ss(v); }
inline f32x1 lane0(f32x4 v) { return v; }
inline f32x4 broadcast(f32x1 v) { return _mm_shuffle_ps(v, v, 0); }
inline f32x4 broadcast3(f32x4 v) { return _mm_shuffle_ps(v, v, 0xFF); }
// {first lane 3, v lanes 0..2}
inline f32x4 shiftIn(f32x4 first, f32x4 v) {
  const __m128 t = _mm_shuffle_ps(first, v, _MM_SHUFFLE(0, 0, 3, 3));
  return _mm_shuffle_ps(t, v, _MM_SHUFFLE(2, 1, 2, 0));
}

inline f32x1 load1(const float* p) { return _mm_load_ss(p); }
inline void store1(float* p, f32x1 v) { _mm_store_ss(p, v); }
inline f32x4 load4(const float* p) { return _mm_loadu_ps(p); }
inline void store4(float* p, f32x4 v) { _mm_storeu_ps(p, v); }

inline f32x1 add1(f32x1 a, f32x1 b) { return _mm_add_ss(a, b); }
inline f32x1 sub1(f32x1 a, f32x1 b) { return _mm_sub_ss(a, b); }
inline f32x4 add4(f32x4 a, f32x4 b) { return _mm_add_ps(a, b); }
inline f32x4 sub4(f32x4 a, f32x4 b) { return _mm_sub_ps(a, b); }
inline f32x4 mul4(f32x4 a, f32x4 b) { return _mm_mul_ps(a, b); }

// a > b ? a : b and a < b ? a : b, exactly: b wherever either is NaN. SSE's maximum and minimum
// are defined as just these selects (and so are not commutative).
inline f32x1 maxSelect1(f32x1 a, f32x1 b) { return _mm_max_ss(a, b); }
inline f32x1 minSelect1(f32x1 a, f32x1 b) { return _mm_min_ss(a, b); }
inline f32x4 maxSelect4(f32x4 a, f32x4 b) { return _mm_max_ps(a, b); }
inline f32x4 minSelect4(f32x4 a, f32x4 b) { return _mm_min_ps(a, b); }

// Denormal lanes as zeros of their sign, on the bits, whatever the mode.
inline f32x4 denormalsToZero4(f32x4 v) {
  const __m128i u = _mm_castps_si128(v);
  const __m128i tiny =
      _mm_cmpeq_epi32(_mm_and_si128(u, _mm_set1_epi32(0x7f800000)), _mm_setzero_si128());
  const __m128i clear = _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(0x80000000u)), tiny);
  return _mm_castsi128_ps(_mm_andnot_si128(clear, u));
}
inline f32x1 denormalToZero1(f32x1 v) { return denormalsToZero4(v); }

inline uint32_t bits1(f32x1 v) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(v)));
}

inline __m128i equalBits(f32x4 a, f32x4 b) {
  return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
}
// Bit k set where lane k of a and b hold the same bits.
inline int sameBits(f32x4 a, f32x4 b) { return _mm_movemask_ps(_mm_castsi128_ps(equalBits(a, b))); }
// Whether a holds the bits of ga and b those of gb, in every lane.
inline bool allSameBits(f32x4 a, f32x4 ga, f32x4 b, f32x4 gb) {
  const __m128i both = _mm_and_si128(equalBits(a, ga), equalBits(b, gb));
  return _mm_movemask_ps(_mm_castsi128_ps(both)) == 15;
}

}  // namespace lanes
