// The kernel's lanes in WebAssembly: SIMD128, four lanes (dsp/lanes.h). Every engine that runs
// the module has them: a module built with them fails to compile, never silently, where they are
// missing. A single float is a plain f32, which the engine keeps in lane 0 of a vector register.
//
// Self-contained: each operation below says what it gives, so that the concept can grow one more
// by the model of the others. WebAssembly's arithmetic keeps denormals (no flush mode exists);
// the flush the native modules get from their mode is the kernel's (dsp/soft_flush.h), through
// denormalsToZero. A NaN must pass on by moves and selects only, never through arithmetic, whose
// NaN results carry unspecified bits: hence pmax and pmin, not f32x4.max and min.
#pragma once

#include <stdint.h>
#include <string.h>
#include <wasm_simd128.h>

namespace lanes {

struct simd128 {
  using vec = v128_t;
  using one = float;
  static constexpr int kWidth = 4;
  static constexpr int kAllLanes = 15;

  // {v, v, v, v}, and {f, f + 1, f + 2, f + 3}.
  static vec splat(float v) { return wasm_f32x4_splat(v); }
  static vec counting(float f) { return wasm_f32x4_make(f, f + 1.0f, f + 2.0f, f + 3.0f); }
  static one make1(float v) { return v; }
  // Lane 0; one in every lane; the last lane in every lane.
  static one lane0(vec v) { return wasm_f32x4_extract_lane(v, 0); }
  static vec broadcast(one v) { return wasm_f32x4_splat(v); }
  static vec broadcastLast(vec v) { return wasm_i32x4_shuffle(v, v, 3, 3, 3, 3); }
  // {first's lane 3, v's lanes 0 to 2}.
  static vec shiftIn(vec first, vec v) { return wasm_i32x4_shuffle(first, v, 3, 4, 5, 6); }
  // Lane k in every lane, for a k known at run time: a byte swizzle of its four bytes; lanes 0 to
  // k of a and the others of b: a bit select.
  static vec broadcastLane(vec v, int k) {
    const v128_t index = wasm_i8x16_add(wasm_i8x16_make(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3),
                                        wasm_i8x16_splat(static_cast<int8_t>(4 * k)));
    return wasm_i8x16_swizzle(v, index);
  }
  static vec keepFirst(vec a, vec b, int k) {
    return wasm_v128_bitselect(a, b, wasm_i32x4_lt(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(k + 1)));
  }
  // Two channels' floats in lanes 0 and 1, zeros above; and back. Moves only.
  static vec load2(const float* a, const float* b) { return wasm_f32x4_make(*a, *b, 0.0f, 0.0f); }
  static void store2(float* a, float* b, vec v) {
    *a = wasm_f32x4_extract_lane(v, 0);
    *b = wasm_f32x4_extract_lane(v, 1);
  }
  static one lane1(vec v) { return wasm_f32x4_extract_lane(v, 1); }
  static vec make2(one a, one b) { return wasm_f32x4_make(a, b, 0.0f, 0.0f); }

  // Loads and stores of any alignment: moves, so a NaN keeps its bits.
  static one load1(const float* p) { return *p; }
  static void store1(float* p, one v) { *p = v; }
  static vec load(const float* p) { return wasm_v128_load(p); }
  static void store(float* p, vec v) { wasm_v128_store(p, v); }

  // IEEE single precision, rounded to nearest, lane by lane, as the serial loop's float operations.
  static one add1(one a, one b) { return a + b; }
  static one sub1(one a, one b) { return a - b; }
  static vec add(vec a, vec b) { return wasm_f32x4_add(a, b); }
  static vec sub(vec a, vec b) { return wasm_f32x4_sub(a, b); }
  static vec mul(vec a, vec b) { return wasm_f32x4_mul(a, b); }
  // The mask of lanes where |d| < m: abs clears the sign bit (a move), the compare is ordered.
  static vec absBelow(vec d, vec m) { return wasm_f32x4_lt(wasm_f32x4_abs(d), m); }

  // a > b ? a : b and a < b ? a : b: b wherever either is NaN, the chosen lane's bits untouched.
  // pmax(x, y) is x < y ? y : x and pmin(x, y) is y < x ? y : x, so with the operands swapped they
  // are exactly these selects. The scalar compares compile to a compare and a select (f32.max and
  // f32.min would differ on NaNs and zeros, so the compiler never uses them for these).
  static one maxSelect1(one a, one b) { return a > b ? a : b; }
  static one minSelect1(one a, one b) { return a < b ? a : b; }
  static vec maxSelect(vec a, vec b) { return wasm_f32x4_pmax(b, a); }
  static vec minSelect(vec a, vec b) { return wasm_f32x4_pmin(b, a); }

  // Lanes whose exponent is zero (zeros and denormals) ANDed with keep's bits, the others
  // untouched: integer operations only.
  static vec denormalsToZero(vec v, vec keep) {
    const v128_t tiny =
        wasm_i32x4_eq(wasm_v128_and(v, wasm_i32x4_splat(0x7f800000)), wasm_i32x4_splat(0));
    const v128_t clear = wasm_v128_andnot(tiny, keep);  // tiny and not kept
    return wasm_v128_andnot(v, clear);
  }
  static one denormalToZero1(one v, one keep) {
    uint32_t u = bits1(v);
    if ((u & 0x7f800000u) == 0) u &= bits1(keep);
    memcpy(&v, &u, sizeof v);
    return v;
  }

  // Lane 0's bits; bit k set where lane k of a and b hold the same bits; whether a holds ga's bits
  // and b gb's in every lane.
  static uint32_t bits1(one v) {
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    return u;
  }
  static int sameBits(vec a, vec b) {
    return static_cast<int>(wasm_i32x4_bitmask(wasm_i32x4_eq(a, b)));
  }
  static bool allSameBits(vec a, vec ga, vec b, vec gb) {
    return wasm_i32x4_all_true(wasm_v128_and(wasm_i32x4_eq(a, ga), wasm_i32x4_eq(b, gb)));
  }

  // Masks: both true; bit k set where lane k is true; whether every lane is.
  static vec both(vec a, vec b) { return wasm_v128_and(a, b); }
  static int maskBits(vec m) { return static_cast<int>(wasm_i32x4_bitmask(m)); }
  static bool allTrue(vec m) { return wasm_i32x4_all_true(m); }
};

}  // namespace lanes
