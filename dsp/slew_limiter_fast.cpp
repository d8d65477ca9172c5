// Speculate and verify. Each output depends on the previous one through a subtraction, a maximum
// and a minimum, so the serial loop is bound by that chain. Most of the time the next outputs are
// easy to guess, though: either they equal the inputs (the signal moves slower than the limit), or
// the last step repeats (a ramp at the limit). For four samples at once the kernel takes the
// guessed outputs as the predecessors, computes the four outputs from them with exactly the serial
// loop's operations (one vector lane each), and keeps the lanes up to the first whose result
// differs from its guess. That lane is exact too: its predecessor was verified. Guesses are
// compared as bit patterns, since NaN != NaN and -0 == +0 as floats, and a verified value must
// carry the bits the serial loop would give (a denormal input, which the rule reads as a zero of
// its sign, therefore never passes as its own guess). Where guesses keep failing (noise far above
// the limit) it runs the serial loop, guessing again after a pause that doubles up to a bound.
//
// Written once over the lanes of dsp/lanes.h (SSE2 or NEON, chosen by the target's ISA).

#include "dsp/slew_limiter_fast.h"

#include <float.h>
#include <stdint.h>

#include "dsp/lanes.h"
#include "dsp/slew_limiter_reference.h"

namespace {

using namespace lanes;

enum Dest { kNoOutput, kSeparate, kInPlace };

// Failed groups in a row before the serial loop takes over, and its run lengths in samples.
constexpr int kFailsBeforeBackoff = 3;
constexpr int32_t kMinBackoff = 32;
constexpr int32_t kMaxBackoff = 512;

bool unlimited(float rate) { return rate > FLT_MAX; }

// The serial rule in lane 0, in the reference's operation order: a denormal input as a zero of
// its sign, then the lower bound, the upper last.
template <bool Up, bool Down>
inline f32x1 limit1(f32x1 x, f32x1 y, f32x1 inc, f32x1 dec) {
  x = denormalToZero1(x);
  if constexpr (Down) x = maxSelect1(x, sub1(y, dec));
  if constexpr (Up) x = minSelect1(x, add1(y, inc));
  return x;
}

// The same rule in four lanes, lane k limited against prev lane k.
template <bool Up, bool Down>
inline f32x4 limit4(f32x4 x, f32x4 prev, f32x4 inc, f32x4 dec) {
  x = denormalsToZero4(x);
  if constexpr (Down) x = maxSelect4(x, sub4(prev, dec));
  if constexpr (Up) x = minSelect4(x, add4(prev, inc));
  return x;
}

// Each lane's predecessor when first ends the group before v: {first lane 3, v lanes 0..2}.
inline f32x4 predecessors(f32x4 first, f32x4 v) { return shiftIn(first, v); }

// One speculated group of four samples.
struct Group {
  f32x4 in;     // the inputs
  f32x4 guess;  // the guessed outputs
  f32x4 prev;   // each lane's predecessor: the last output, or the guess for the lane before
  f32x4 out;    // the outputs computed from prev
  int same;     // bit k set: lane k's output is its guess
};

template <bool Up, bool Down, Dest D>
void run(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  const f32x4 inc = splat(c->maxInc), dec = splat(c->maxDec);
  const f32x1 inc1 = lane0(inc), dec1 = lane0(dec);
  const f32x4 oneToFour = make4(1.0f, 2.0f, 3.0f, 4.0f);
  const f32x4 fiveToEight = make4(5.0f, 6.0f, 7.0f, 8.0f);
  f32x1 y = make1(s->y);  // the last output
  f32x1 in = y, before = y;
  f32x1 step = make1(0.0f);  // the last output step
  bool ramp = false;         // the guess: the last step repeats, or else the output is the input
  bool afterSlew = false;    // the next group's first predecessor did not follow its input
  // Until a group has fully succeeded, one failure pauses. In noise the first group fails as a
  // rule, and as a rule is predicted to, so it costs next to nothing.
  int fails = kFailsBeforeBackoff - 1;
  int32_t backoff = kMinBackoff;
  int32_t i = 0;

  while (n - i >= 4) {
    if (fails >= kFailsBeforeBackoff) {
      const int32_t end = i + (n - i < backoff ? n - i : backoff);
      for (; i < end; ++i) {
        in = load1(x + i);
        before = y;
        y = limit1<Up, Down>(in, y, inc1, dec1);
        if constexpr (D != kNoOutput) store1(out + i, y);
      }
      backoff = backoff < kMaxBackoff ? 2 * backoff : kMaxBackoff;
      fails = kFailsBeforeBackoff - 1;  // one more failed group pauses again, for longer
      afterSlew = ramp = bits1(y) != bits1(in);
      step = sub1(y, before);
      continue;
    }

    // A group whose first predecessor is y, held in a register: in place, the memory before
    // x + i may have just been stored.
    const f32x4 from = broadcast(y);
    Group g;
    g.in = load4(x + i);
    g.guess = ramp ? add4(from, mul4(broadcast(step), oneToFour)) : g.in;
    g.prev = predecessors(from, g.guess);
    g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
    g.same = sameBits(g.out, g.guess);

    if (g.same == 15) {
      if constexpr (D == kSeparate) store4(out + i, g.guess);
      if constexpr (D == kInPlace) {
        if (ramp) store4(out + i, g.guess);
      }
      i += 4;
      fails = 0;
      backoff = kMinBackoff;
      if (!ramp) {
        // The output has followed the input up to x[i - 1], so the predecessors are the inputs one
        // sample back. In place nothing has been stored there since, the outputs being the inputs.
        afterSlew = false;
        for (; n - i >= 8; i += 8) {
          const f32x4 a = load4(x + i), b = load4(x + i + 4);
          const f32x4 oa = limit4<Up, Down>(a, load4(x + i - 1), inc, dec);
          const f32x4 ob = limit4<Up, Down>(b, load4(x + i + 3), inc, dec);
          if constexpr (D == kSeparate) {
            store4(out + i, a);
            store4(out + i + 4, b);
          }
          if (!allSameBits(oa, a, ob, b)) break;
        }
        // At most two groups: the failure found above, or the end of the block.
        for (; n - i >= 4; i += 4) {
          g.in = load4(x + i);
          g.prev = load4(x + i - 1);
          g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
          g.same = sameBits(g.out, g.in);
          if constexpr (D == kSeparate) store4(out + i, g.in);
          if (g.same != 15) break;
        }
        g.guess = g.in;
        if (n - i < 4) {
          y = load1(x + i - 1);
          continue;
        }
      } else {
        const f32x4 steps = mul4(broadcast(step), oneToFour);
        const f32x4 stepsOn = mul4(broadcast(step), fiveToEight);
        f32x4 last = broadcast3(g.guess);
        for (; n - i >= 8; i += 8) {
          const f32x4 ga = add4(last, steps), gb = add4(last, stepsOn);
          const f32x4 oa = limit4<Up, Down>(load4(x + i), predecessors(last, ga), inc, dec);
          const f32x4 ob = limit4<Up, Down>(load4(x + i + 4), predecessors(ga, gb), inc, dec);
          if (!allSameBits(oa, ga, ob, gb)) break;
          if constexpr (D != kNoOutput) {
            store4(out + i, ga);
            store4(out + i + 4, gb);
          }
          last = broadcast3(gb);
        }
        for (; n - i >= 4; i += 4) {
          g.in = load4(x + i);
          g.guess = add4(last, steps);
          g.prev = predecessors(last, g.guess);
          g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
          g.same = sameBits(g.out, g.guess);
          if (g.same != 15) break;
          if constexpr (D != kNoOutput) store4(out + i, g.guess);
          last = broadcast3(g.guess);
        }
        if (n - i < 4) {
          y = lane0(last);
          continue;
        }
      }
    }

    // A failure that pauses the guessing keeps nothing: the serial run then need not wait for the
    // group's verdict, and where failures are the rule the branch predictor runs ahead into it.
    if (++fails >= kFailsBeforeBackoff) continue;
    // Lanes before the first miss equal their guesses; the missed lane is exact as computed.
    const int keep = __builtin_ctz(~g.same);
    alignas(16) float outs[4], prevs[4], ins[4];
    store4(outs, g.out);
    store4(prevs, g.prev);
    store4(ins, g.in);
    if constexpr (D == kSeparate) store4(out + i, g.out);
    if constexpr (D == kInPlace) {
      if (ramp) {
        for (int k = 0; k < keep; ++k) out[i + k] = outs[k];
      }
      out[i + keep] = outs[keep];
    }
    y = load1(outs + keep);
    step = sub1(y, load1(prevs + keep));
    const bool followed = bits1(y) == bits1(load1(ins + keep));
    // A single sample at the limit in a followed signal is usually followed again; a second one in
    // a row starts a ramp.
    if (ramp)
      ramp = !followed;
    else
      ramp = keep == 0 && afterSlew;
    afterSlew = !followed;
    i += keep + 1;
  }

  for (; i < n; ++i) {
    y = limit1<Up, Down>(load1(x + i), y, inc1, dec1);
    if constexpr (D != kNoOutput) store1(out + i, y);
  }
  store1(&s->y, y);
}

// Both directions unlimited: the output is the input, bit for bit, copied without arithmetic.
void copy(slewLimState* s, const float* x, float* out, int32_t n) {
  if (n <= 0) return;
  if (out && out != x) {
    int32_t i = 0;
    for (; n - i >= 4; i += 4) store4(out + i, load4(x + i));
    for (; i < n; ++i) store1(out + i, load1(x + i));
  }
  store1(&s->y, load1(x + n - 1));
}

template <bool Up, bool Down>
void dispatchDest(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  if (!out)
    run<Up, Down, kNoOutput>(c, s, x, out, n);
  else if (out == x)
    run<Up, Down, kInPlace>(c, s, x, out, n);
  else
    run<Up, Down, kSeparate>(c, s, x, out, n);
}

// Whether out and x share memory without being the same array.
bool partlyOverlapping(const float* x, const float* out, int32_t n) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(x), b = reinterpret_cast<uintptr_t>(out);
  const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(float);
  return n > 0 && out && a != b && a < b + bytes && b < a + bytes;
}

}  // namespace

void slewLimRunFast(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n) {
  // The kernel reads ahead of what it writes, so a shifted overlap needs the serial order.
  if (partlyOverlapping(x, out, n)) {
    slewLimRunReference(c, s, x, out, n);
    return;
  }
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
