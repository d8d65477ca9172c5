// Speculate and verify. Each output depends on the previous one through a subtraction, a maximum
// and a minimum, so the serial loop is bound by that chain. Most of the time the next outputs are
// easy to guess, though: either they equal the inputs (the signal moves slower than the limit), or
// the last step repeats (a ramp at the limit). For a vector of samples at once the kernel takes the
// guessed outputs as the predecessors, computes the outputs from them with exactly the serial
// loop's operations (one vector lane each), and keeps the lanes up to the first whose result
// differs from its guess. That lane is exact too: its predecessor was verified. Guesses are
// compared as bit patterns, since NaN != NaN and -0 == +0 as floats, and a verified value must
// carry the bits the serial loop would give (a denormal input, which the rule reads as a zero of
// its sign, therefore never passes as its own guess). Where guesses keep failing (noise far above
// the limit) it runs the serial loop, guessing again after a pause that doubles up to a bound.
//
// Written once over the lanes of dsp/lanes.h, in any width, and compiled once per path by that
// path's own translation unit (dsp/kernel_*.cpp), each with its own instruction set. Everything here
// has internal linkage for that reason: an inline function shared between the units could be kept
// by the linker in its AVX2 build and then run on a processor without AVX2.
#pragma once


#include <float.h>
#include <stdint.h>
#include <string.h>

#include "dsp/lanes.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"
#include "dsp/soft_flush.h"

namespace {

template <lanes::Lanes L>
struct Kernel {
  using vec = typename L::vec;
  using one = typename L::one;
  static constexpr int32_t N = L::kWidth;

  enum Dest { kNoOutput, kSeparate, kInPlace };

  // Failed groups in a row before the serial loop takes over, and its run lengths in samples.
  static constexpr int kFailsBeforeBackoff = 3;
  static constexpr int32_t kMinBackoff = 32;
  static constexpr int32_t kMaxBackoff = 512;

  static bool unlimited(float rate) { return rate > FLT_MAX; }

  // The serial rule in lane 0, in the reference's operation order: a denormal input as a zero of
  // its sign where the mode reads it so (keep, see lanes.h), then the lower bound, the upper last.
  // The first step is not left to SSE's maxps and minps, which return the zero they read under
  // denormals-are-zero on Intel's and AMD's processors but the denormal itself under qemu's
  // emulation (and NEON's selects always pass the bits on).
  template <bool Up, bool Down>
  static one limit1(one x, one y, one inc, one dec, one keep) {
    x = L::denormalToZero1(x, keep);
    if constexpr (Down) x = L::maxSelect1(x, bound1(L::sub1(y, dec), keep));
    if constexpr (Up) x = L::minSelect1(x, bound1(L::add1(y, inc), keep));
    return x;
  }

  // A bound as the flush mode leaves it, where the build flushes in software (soft_flush.h; keep
  // is then always -0.0f); elsewhere the processor has done so already.
  static one bound1(one b, one keep) {
    if constexpr (slewLimSoftFlush) b = L::denormalToZero1(b, keep);
    return b;
  }
  static vec bound(vec b, vec keep) {
    if constexpr (slewLimSoftFlush) b = L::denormalsToZero(b, keep);
    return b;
  }

  // The same rule in every lane, lane k limited against prev lane k.
  template <bool Up, bool Down>
  static vec limit(vec x, vec prev, vec inc, vec dec, vec keep) {
    x = L::denormalsToZero(x, keep);
    if constexpr (Down) x = L::maxSelect(x, bound(L::sub(prev, dec), keep));
    if constexpr (Up) x = L::minSelect(x, bound(L::add(prev, inc), keep));
    return x;
  }

  // Each lane's predecessor when first ends the group before v: {first's last lane, v's others}.
  static vec predecessors(vec first, vec v) { return L::shiftIn(first, v); }

  // One speculated group of N samples.
  struct Group {
    vec in;     // the inputs
    vec guess;  // the guessed outputs
    vec prev;   // each lane's predecessor: the last output, or the guess for the lane before
    vec out;    // the outputs computed from prev
    int same;   // bit k set: lane k's output is its guess
  };

  template <bool Up, bool Down, Dest D>
  static void run(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
    // The steps and the state as operands of the flush mode (soft_flush.h); an empty block leaves
    // the state's bits alone.
    const vec inc = L::splat(slewLimFlushed(c->maxInc)), dec = L::splat(slewLimFlushed(c->maxDec));
    const one inc1 = L::lane0(inc), dec1 = L::lane0(dec);
    const uint32_t keepBits = slewLimReadsDenormalsAsZero() ? 0x80000000u : 0xffffffffu;
    float keepValue;
    memcpy(&keepValue, &keepBits, sizeof keepValue);
    const vec keep = L::splat(keepValue);
    const one keep1 = L::lane0(keep);
    const vec oneToN = L::counting(1.0f);
    const vec onwards = L::counting(static_cast<float>(N + 1));  // N + 1 to 2N
    one y = L::make1(n > 0 ? slewLimFlushed(s->y) : s->y);  // the last output
    one in = y, before = y;
    one step = L::make1(0.0f);  // the last output step
    bool ramp = false;          // the guess: the last step repeats, or else the output is the input
    bool afterSlew = false;     // the next group's first predecessor did not follow its input
    // Until a group has fully succeeded, one failure pauses. In noise the first group fails as a
    // rule, and as a rule is predicted to, so it costs next to nothing.
    int fails = kFailsBeforeBackoff - 1;
    int32_t backoff = kMinBackoff;
    int32_t i = 0;

    while (n - i >= N) {
      if (fails >= kFailsBeforeBackoff) {
        const int32_t end = i + (n - i < backoff ? n - i : backoff);
        for (; i < end; ++i) {
          in = L::load1(x + i);
          before = y;
          y = limit1<Up, Down>(in, y, inc1, dec1, keep1);
          if constexpr (D != kNoOutput) L::store1(out + i, y);
        }
        backoff = backoff < kMaxBackoff ? 2 * backoff : kMaxBackoff;
        fails = kFailsBeforeBackoff - 1;  // one more failed group pauses again, for longer
        afterSlew = ramp = L::bits1(y) != L::bits1(in);
        step = L::sub1(y, before);
        continue;
      }

      // A group whose first predecessor is y, held in a register: in place, the memory before
      // x + i may have just been stored.
      const vec from = L::broadcast(y);
      Group g;
      g.in = L::load(x + i);
      g.guess = ramp ? L::add(from, L::mul(L::broadcast(step), oneToN)) : g.in;
      g.prev = predecessors(from, g.guess);
      g.out = limit<Up, Down>(g.in, g.prev, inc, dec, keep);
      g.same = L::sameBits(g.out, g.guess);

      if (g.same == L::kAllLanes) {
        if constexpr (D == kSeparate) L::store(out + i, g.guess);
        if constexpr (D == kInPlace) {
          if (ramp) L::store(out + i, g.guess);
        }
        i += N;
        fails = 0;
        backoff = kMinBackoff;
        if (!ramp) {
          // The output has followed the input up to x[i - 1], so the predecessors are the inputs
          // one sample back. In place nothing has been stored there since, the outputs being the
          // inputs.
          afterSlew = false;
          for (; n - i >= 2 * N; i += 2 * N) {
            const vec a = L::load(x + i), b = L::load(x + i + N);
            const vec oa = limit<Up, Down>(a, L::load(x + i - 1), inc, dec, keep);
            const vec ob = limit<Up, Down>(b, L::load(x + i + N - 1), inc, dec, keep);
            if constexpr (D == kSeparate) {
              L::store(out + i, a);
              L::store(out + i + N, b);
            }
            if (!L::allSameBits(oa, a, ob, b)) break;
          }
          // At most two groups: the failure found above, or the end of the block.
          for (; n - i >= N; i += N) {
            g.in = L::load(x + i);
            g.prev = L::load(x + i - 1);
            g.out = limit<Up, Down>(g.in, g.prev, inc, dec, keep);
            g.same = L::sameBits(g.out, g.in);
            if constexpr (D == kSeparate) L::store(out + i, g.in);
            if (g.same != L::kAllLanes) break;
          }
          g.guess = g.in;
          if (n - i < N) {
            y = L::load1(x + i - 1);
            continue;
          }
        } else {
          const vec steps = L::mul(L::broadcast(step), oneToN);
          const vec stepsOn = L::mul(L::broadcast(step), onwards);
          vec last = L::broadcastLast(g.guess);
          for (; n - i >= 2 * N; i += 2 * N) {
            const vec ga = L::add(last, steps), gb = L::add(last, stepsOn);
            const vec oa = limit<Up, Down>(L::load(x + i), predecessors(last, ga), inc, dec, keep);
            const vec ob = limit<Up, Down>(L::load(x + i + N), predecessors(ga, gb), inc, dec, keep);
            if (!L::allSameBits(oa, ga, ob, gb)) break;
            if constexpr (D != kNoOutput) {
              L::store(out + i, ga);
              L::store(out + i + N, gb);
            }
            last = L::broadcastLast(gb);
          }
          for (; n - i >= N; i += N) {
            g.in = L::load(x + i);
            g.guess = L::add(last, steps);
            g.prev = predecessors(last, g.guess);
            g.out = limit<Up, Down>(g.in, g.prev, inc, dec, keep);
            g.same = L::sameBits(g.out, g.guess);
            if (g.same != L::kAllLanes) break;
            if constexpr (D != kNoOutput) L::store(out + i, g.guess);
            last = L::broadcastLast(g.guess);
          }
          if (n - i < N) {
            y = L::lane0(last);
            continue;
          }
        }
      }

      // A failure that pauses the guessing keeps nothing: the serial run then need not wait for
      // the group's verdict, and where failures are the rule the branch predictor runs ahead into
      // it.
      if (++fails >= kFailsBeforeBackoff) continue;
      // Lanes before the first miss equal their guesses; the missed lane is exact as computed.
      const int keep = __builtin_ctz(~static_cast<unsigned>(g.same));
      float outs[N], prevs[N], ins[N];
      L::store(outs, g.out);
      L::store(prevs, g.prev);
      L::store(ins, g.in);
      if constexpr (D == kSeparate) L::store(out + i, g.out);
      if constexpr (D == kInPlace) {
        if (ramp) {
          for (int k = 0; k < keep; ++k) out[i + k] = outs[k];
        }
        out[i + keep] = outs[keep];
      }
      y = L::load1(outs + keep);
      step = L::sub1(y, L::load1(prevs + keep));
      const bool followed = L::bits1(y) == L::bits1(L::load1(ins + keep));
      // A single sample at the limit in a followed signal is usually followed again; a second one
      // in a row starts a ramp.
      if (ramp)
        ramp = !followed;
      else
        ramp = keep == 0 && afterSlew;
      afterSlew = !followed;
      i += keep + 1;
    }

    for (; i < n; ++i) {
      y = limit1<Up, Down>(L::load1(x + i), y, inc1, dec1, keep1);
      if constexpr (D != kNoOutput) L::store1(out + i, y);
    }
    L::store1(&s->y, y);
  }

  // Both directions unlimited: the output is the input, bit for bit, copied without arithmetic.
  static void copy(slewLimState* s, const float* x, float* out, int32_t n) {
    if (n <= 0) return;
    if (out && out != x) {
      int32_t i = 0;
      for (; n - i >= N; i += N) L::store(out + i, L::load(x + i));
      for (; i < n; ++i) L::store1(out + i, L::load1(x + i));
    }
    L::store1(&s->y, L::load1(x + n - 1));
  }

  template <bool Up, bool Down>
  static void dispatchDest(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                           int32_t n) {
    if (!out)
      run<Up, Down, kNoOutput>(c, s, x, out, n);
    else if (out == x)
      run<Up, Down, kInPlace>(c, s, x, out, n);
    else
      run<Up, Down, kSeparate>(c, s, x, out, n);
  }

  // x and out are the same array, or do not overlap, or out is null (slewLimRunFast sees to it).
  static void limitBlock(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                         int32_t n) {
    const bool up = !unlimited(c->maxRateUp), down = !unlimited(c->maxRateDown);
    if (up && down)
      dispatchDest<true, true>(c, s, x, out, n);
    else if (up)
      dispatchDest<true, false>(c, s, x, out, n);
    else if (down)
      dispatchDest<false, true>(c, s, x, out, n);
    else
      copy(s, x, out, n);
  }
};

}  // namespace
