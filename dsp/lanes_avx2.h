// The kernel's lanes on x86-64 processors with AVX2: eight lanes (dsp/lanes.h). Included only by
// the translation unit built for AVX2 (dsp/kernel_avx2.cpp), which runs only where the processor
// and the operating system have said they support it (dsp/paths_x86_64.h). A single float is lane
// 0 of an XMM register, the low half of the YMM one.
#pragma once

#include <immintrin.h>
#include <stdint.h>

namespace lanes {

struct avx2 {
  using vec = __m256;
  using one = __m128;  // lane 0; the others are don't-care
  static constexpr int kWidth = 8;
  static constexpr int kAllLanes = 255;

  static vec splat(float v) { return _mm256_set1_ps(v); }
  static vec counting(float f) {
    return _mm256_setr_ps(f, f + 1.0f, f + 2.0f, f + 3.0f, f + 4.0f, f + 5.0f, f + 6.0f,
                          f + 7.0f);
  }
  static one make1(float v) { return _mm_set_ss(v); }
  static one lane0(vec v) { return _mm256_castps256_ps128(v); }
  static vec broadcast(one v) { return _mm256_broadcastss_ps(v); }
  static vec broadcastLast(vec v) { return _mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7)); }
  // {first lane 7, v lanes 0..6}: t = {first lanes 4..7, v lanes 0..3}, then each 128-bit half of
  // v shifted up by one lane, taking its new lane 0 from the top of the same half of t.
  static vec shiftIn(vec first, vec v) {
    const __m256 t = _mm256_permute2f128_ps(first, v, 0x21);
    return _mm256_castsi256_ps(
        _mm256_alignr_epi8(_mm256_castps_si256(v), _mm256_castps_si256(t), 12));
  }
  static vec broadcastLane(vec v, int k) { return _mm256_permutevar8x32_ps(v, _mm256_set1_epi32(k)); }
  static vec keepFirst(vec a, vec b, int k) {
    const __m256i first =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(k + 1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_blendv_ps(b, a, _mm256_castsi256_ps(first));
  }
  // The upper half zero, so that it never holds a denormal or a NaN.
  static vec load2(const float* a, const float* b) {
    return _mm256_zextps128_ps256(_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b)));
  }
  static void store2(float* a, float* b, vec v) {
    const __m128 low = _mm256_castps256_ps128(v);
    _mm_store_ss(a, low);
    _mm_store_ss(b, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1)));
  }
  static one lane1(vec v) {
    const __m128 low = _mm256_castps256_ps128(v);
    return _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1));
  }
  static vec make2(one a, one b) {
    return _mm256_zextps128_ps256(
        _mm_unpacklo_ps(_mm_move_ss(_mm_setzero_ps(), a), _mm_move_ss(_mm_setzero_ps(), b)));
  }

  static one load1(const float* p) { return _mm_load_ss(p); }
  static void store1(float* p, one v) { _mm_store_ss(p, v); }
  static vec load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, vec v) { _mm256_storeu_ps(p, v); }

  static one add1(one a, one b) { return _mm_add_ss(a, b); }
  static one sub1(one a, one b) { return _mm_sub_ss(a, b); }
  static vec add(vec a, vec b) { return _mm256_add_ps(a, b); }
  static vec sub(vec a, vec b) { return _mm256_sub_ps(a, b); }
  static vec mul(vec a, vec b) { return _mm256_mul_ps(a, b); }
  static vec absBelow(vec d, vec m) {
    return _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), d), m, _CMP_LT_OQ);
  }

  // As SSE's: vmaxps and vminps are defined as these selects.
  static one maxSelect1(one a, one b) { return _mm_max_ss(a, b); }
  static one minSelect1(one a, one b) { return _mm_min_ss(a, b); }
  static vec maxSelect(vec a, vec b) { return _mm256_max_ps(a, b); }
  static vec minSelect(vec a, vec b) { return _mm256_min_ps(a, b); }

  static vec denormalsToZero(vec v, vec keep) {
    const __m256i u = _mm256_castps_si256(v);
    const __m256i tiny = _mm256_cmpeq_epi32(
        _mm256_and_si256(u, _mm256_set1_epi32(0x7f800000)), _mm256_setzero_si256());
    const __m256i clear = _mm256_andnot_si256(_mm256_castps_si256(keep), tiny);
    return _mm256_castsi256_ps(_mm256_andnot_si256(clear, u));
  }
  static one denormalToZero1(one v, one keep) {
    const __m128i u = _mm_castps_si128(v);
    const __m128i tiny =
        _mm_cmpeq_epi32(_mm_and_si128(u, _mm_set1_epi32(0x7f800000)), _mm_setzero_si128());
    const __m128i clear = _mm_andnot_si128(_mm_castps_si128(keep), tiny);
    return _mm_castsi128_ps(_mm_andnot_si128(clear, u));
  }

  static uint32_t bits1(one v) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(v)));
  }
  static __m256i equalBits(vec a, vec b) {
    return _mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b));
  }
  static int sameBits(vec a, vec b) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(equalBits(a, b)));
  }
  static bool allSameBits(vec a, vec ga, vec b, vec gb) {
    const __m256i both = _mm256_and_si256(equalBits(a, ga), equalBits(b, gb));
    return _mm256_movemask_ps(_mm256_castsi256_ps(both)) == kAllLanes;
  }

  static vec both(vec a, vec b) { return _mm256_and_ps(a, b); }
  static int maskBits(vec m) { return _mm256_movemask_ps(m); }
  static bool allTrue(vec m) { return _mm256_movemask_ps(m) == kAllLanes; }
};

}  // namespace lanes
