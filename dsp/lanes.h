// The lanes the limiter's fast kernel is written in: a vector of kWidth single-precision lanes
// (`vec`), one float held in a register (`one`) and the few operations the kernel needs. One struct
// per ISA gives the same names the same meaning, bit for bit: lanes::sse2 (x86-64, 4 lanes),
// lanes::avx2 (x86-64, 8 lanes), lanes::neon (AArch64, 4 lanes), lanes::simd128 (WebAssembly,
// 4 lanes). The kernel (dsp/slew_limiter_kernel.h) is written once over this concept, so a new ISA
// or width is one more struct, not a second kernel: a header lanes_<isa>.h with a struct that
// satisfies Lanes, a unit kernel_<isa>.cpp that instantiates the kernel over it for one channel and
// for two, and its entry in the path table of its processor family (dsp/kernel_paths.h).
//
// A mask is a vec whose lanes are all ones (true) or all zeros (false), as the compares give them.
// Lanes beyond those an operation names (load2's above lane 1, say) hold numbers that are never
// looked at; an operation must not leave a NaN or a denormal there that makes arithmetic slow.
#pragma once

#include <concepts>
#include <stdint.h>

namespace lanes {

template <class L>
concept Lanes = requires(typename L::vec v, typename L::one s, float f, float* p, const float* c, int i) {
  requires L::kWidth >= 2 && L::kAllLanes == (1 << L::kWidth) - 1;
  // Making and moving values.
  { L::splat(f) } -> std::same_as<typename L::vec>;
  { L::counting(f) } -> std::same_as<typename L::vec>;  // f, f + 1, ..., f + kWidth - 1
  { L::make1(f) } -> std::same_as<typename L::one>;
  { L::lane0(v) } -> std::same_as<typename L::one>;
  { L::broadcast(s) } -> std::same_as<typename L::vec>;
  { L::broadcastLast(v) } -> std::same_as<typename L::vec>;
  { L::shiftIn(v, v) } -> std::same_as<typename L::vec>;  // {first's last lane, v's lanes but last}
  // Every lane lane k of v, for a k (0 to kWidth - 1) known only at run time; and lanes 0 to k of
  // the first, the others of the second.
  { L::broadcastLane(v, i) } -> std::same_as<typename L::vec>;
  { L::keepFirst(v, v, i) } -> std::same_as<typename L::vec>;
  // Two floats in lanes 0 and 1 (two channels' samples side by side), and the other way.
  { L::load2(c, c) } -> std::same_as<typename L::vec>;
  L::store2(p, p, v);
  { L::lane1(v) } -> std::same_as<typename L::one>;
  { L::make2(s, s) } -> std::same_as<typename L::vec>;
  { L::load1(c) } -> std::same_as<typename L::one>;
  { L::load(c) } -> std::same_as<typename L::vec>;  // unaligned
  L::store1(p, s);
  L::store(p, v);  // unaligned
  // IEEE single-precision arithmetic, rounded as the serial loop rounds.
  { L::add1(s, s) } -> std::same_as<typename L::one>;
  { L::sub1(s, s) } -> std::same_as<typename L::one>;
  { L::add(v, v) } -> std::same_as<typename L::vec>;
  { L::sub(v, v) } -> std::same_as<typename L::vec>;
  { L::mul(v, v) } -> std::same_as<typename L::vec>;
  // The mask of lanes where |first| < second, as an ordered compare: false where either is NaN.
  // Operands read as the floating-point mode reads them (denormals as zero in flush mode).
  { L::absBelow(v, v) } -> std::same_as<typename L::vec>;
  // a > b ? a : b and a < b ? a : b, exactly: b wherever either is NaN, the chosen bits untouched.
  { L::maxSelect1(s, s) } -> std::same_as<typename L::one>;
  { L::minSelect1(s, s) } -> std::same_as<typename L::one>;
  { L::maxSelect(v, v) } -> std::same_as<typename L::vec>;
  { L::minSelect(v, v) } -> std::same_as<typename L::vec>;
  // Denormal lanes ANDed with the bits of keep, the others untouched: with keep -0.0f a zero of
  // their sign, with keep all ones (a NaN) the lane as it was. Integer operations, so neither the
  // floating-point mode nor the compiler changes what they give.
  { L::denormalToZero1(s, s) } -> std::same_as<typename L::one>;
  { L::denormalsToZero(v, v) } -> std::same_as<typename L::vec>;
  // Bit patterns: lane 0's, a mask with bit k set where lane k of both holds the same bits, and
  // whether two pairs hold the same bits in every lane.
  { L::bits1(s) } -> std::same_as<uint32_t>;
  { L::sameBits(v, v) } -> std::same_as<int>;
  { L::allSameBits(v, v, v, v) } -> std::same_as<bool>;
  // Masks: both true, bit k set where lane k is true, and whether every lane is.
  { L::both(v, v) } -> std::same_as<typename L::vec>;
  { L::maskBits(v) } -> std::same_as<int>;
  { L::allTrue(v) } -> std::same_as<bool>;
};

}  // namespace lanes
