// Speculate and verify. Each output depends on the previous one through a subtraction, a maximum
// and a minimum, so the serial loop is bound by that chain. Most of the time the next outputs are
// easy to guess, though: either they equal the inputs (the signal moves slower than the limit), or
// the last step repeats (a ramp at the limit). For four samples at once the kernel takes the
// guessed outputs as the predecessors, computes the four outputs from them with exactly the serial
// loop's operations (one SSE2 lane each), and keeps the lanes up to the first whose result differs
// from its guess. That lane is exact too: its predecessor was verified. Guesses are compared as bit
// patterns, since NaN != NaN and -0 == +0 as floats, and a verified value must carry the bits the
// serial loop would give. Where guesses keep failing (noise far above the limit) it runs the serial
// loop, guessing again after a pause that doubles up to a bound.

#include "dsp/slew_limiter_fast.h"

#include <emmintrin.h>
#include <float.h>
#include <stdint.h>

#include "dsp/slew_limiter_reference.h"

namespace {

enum Dest { kNoOutput, kSeparate, kInPlace };

// Failed groups in a row before the serial loop takes over, and its run lengths in samples.
constexpr int kFailsBeforeBackoff = 3;
constexpr int32_t kMinBackoff = 32;
constexpr int32_t kMaxBackoff = 512;

bool unlimited(float rate) { return rate > FLT_MAX; }

// The serial rule in lane 0, in the reference's operation order: lower bound first, upper last.
template <bool Up, bool Down>
inline __m128 limit1(__m128 x, __m128 y, __m128 inc, __m128 dec) {
  if constexpr (Down) x = _mm_max_ss(x, _mm_sub_ss(y, dec));
  if constexpr (Up) x = _mm_min_ss(x, _mm_add_ss(y, inc));
  return x;
}

// The same rule in four lanes, lane k limited against prev lane k.
template <bool Up, bool Down>
inline __m128 limit4(__m128 x, __m128 prev, __m128 inc, __m128 dec) {
  if constexpr (Down) x = _mm_max_ps(x, _mm_sub_ps(prev, dec));
  if constexpr (Up) x = _mm_min_ps(x, _mm_add_ps(prev, inc));
  return x;
}

inline __m128i equalBits(__m128 a, __m128 b) {
  return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
}

// Bit k set where lane k of a and b hold the same bits.
inline int sameBits(__m128 a, __m128 b) {
  return _mm_movemask_ps(_mm_castsi128_ps(equalBits(a, b)));
}

// Whether two groups hold their guesses in every lane.
inline bool allSame(__m128 a, __m128 guessA, __m128 b, __m128 guessB) {
  const __m128i both = _mm_and_si128(equalBits(a, guessA), equalBits(b, guessB));
  return _mm_movemask_ps(_mm_castsi128_ps(both)) == 15;
}

inline uint32_t bitsOf(__m128 v) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(v)));
}

// {first lane 3, v lanes 0..2}: each lane's predecessor when first ends the group before v.
inline __m128 predecessors(__m128 first, __m128 v) {
  const __m128 t = _mm_shuffle_ps(first, v, _MM_SHUFFLE(0, 0, 3, 3));
  return _mm_shuffle_ps(t, v, _MM_SHUFFLE(2, 1, 2, 0));
}

inline __m128 broadcast0(__m128 v) { return _mm_shuffle_ps(v, v, 0); }
inline __m128 broadcast3(__m128 v) { return _mm_shuffle_ps(v, v, 0xFF); }

// One speculated group of four samples.
struct Group {
  __m128 in;     // the inputs
  __m128 guess;  // the guessed outputs
  __m128 prev;   // each lane's predecessor: the last output, or the guess for the lane before
  __m128 out;    // the outputs computed from prev
  int same;      // bit k set: lane k's output is its guess
};

template <bool Up, bool Down, Dest D>
void run(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  const __m128 inc = _mm_set1_ps(c->maxInc), dec = _mm_set1_ps(c->maxDec);
  const __m128 oneToFour = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
  const __m128 fiveToEight = _mm_setr_ps(5.0f, 6.0f, 7.0f, 8.0f);
  __m128 y = _mm_set_ss(s->y);  // the last output, in lane 0
  __m128 in = y, before = y;
  __m128 step = _mm_setzero_ps();  // the last output step, in lane 0
  bool ramp = false;       // the guess: the last step repeats, or else the output is the input
  bool afterSlew = false;  // the next group's first predecessor did not follow its input
  // Until a group has fully succeeded, one failure pauses. In noise the first group fails as a
  // rule, and as a rule is predicted to, so it costs next to nothing.
  int fails = kFailsBeforeBackoff - 1;
  int32_t backoff = kMinBackoff;
  int32_t i = 0;

  while (n - i >= 4) {
    if (fails >= kFailsBeforeBackoff) {
      const int32_t end = i + (n - i < backoff ? n - i : backoff);
      for (; i < end; ++i) {
        in = _mm_load_ss(x + i);
        before = y;
        y = limit1<Up, Down>(in, y, inc, dec);
        if constexpr (D != kNoOutput) _mm_store_ss(out + i, y);
      }
      backoff = backoff < kMaxBackoff ? 2 * backoff : kMaxBackoff;
      fails = kFailsBeforeBackoff - 1;  // one more failed group pauses again, for longer
      afterSlew = ramp = bitsOf(y) != bitsOf(in);
      step = _mm_sub_ss(y, before);
      continue;
    }

    // A group whose first predecessor is y, held in a register: in place, the memory before
    // x + i may have just been stored.
    const __m128 from = broadcast0(y);
    Group g;
    g.in = _mm_loadu_ps(x + i);
    g.guess = ramp ? _mm_add_ps(from, _mm_mul_ps(broadcast0(step), oneToFour)) : g.in;
    g.prev = predecessors(from, g.guess);
    g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
    g.same = sameBits(g.out, g.guess);

    if (g.same == 15) {
      if constexpr (D == kSeparate) _mm_storeu_ps(out + i, g.guess);
      if constexpr (D == kInPlace) {
        if (ramp) _mm_storeu_ps(out + i, g.guess);
      }
      i += 4;
      fails = 0;
      backoff = kMinBackoff;
      if (!ramp) {
        // The output has followed the input up to x[i - 1], so the predecessors are the inputs one
        // sample back. In place nothing has been stored there since, the outputs being the inputs.
        afterSlew = false;
        for (; n - i >= 8; i += 8) {
          const __m128 a = _mm_loadu_ps(x + i), b = _mm_loadu_ps(x + i + 4);
          const __m128 oa = limit4<Up, Down>(a, _mm_loadu_ps(x + i - 1), inc, dec);
          const __m128 ob = limit4<Up, Down>(b, _mm_loadu_ps(x + i + 3), inc, dec);
          if constexpr (D == kSeparate) {
            _mm_storeu_ps(out + i, a);
            _mm_storeu_ps(out + i + 4, b);
          }
          if (!allSame(oa, a, ob, b)) break;
        }
        // At most two groups: the failure found above, or the end of the block.
        for (; n - i >= 4; i += 4) {
          g.in = _mm_loadu_ps(x + i);
          g.prev = _mm_loadu_ps(x + i - 1);
          g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
          g.same = sameBits(g.out, g.in);
          if constexpr (D == kSeparate) _mm_storeu_ps(out + i, g.in);
          if (g.same != 15) break;
        }
        g.guess = g.in;
        if (n - i < 4) {
          y = _mm_load_ss(x + i - 1);
          continue;
        }
      } else {
        const __m128 steps = _mm_mul_ps(broadcast0(step), oneToFour);
        const __m128 stepsOn = _mm_mul_ps(broadcast0(step), fiveToEight);
        __m128 last = broadcast3(g.guess);
        for (; n - i >= 8; i += 8) {
          const __m128 ga = _mm_add_ps(last, steps), gb = _mm_add_ps(last, stepsOn);
          const __m128 oa = limit4<Up, Down>(_mm_loadu_ps(x + i), predecessors(last, ga), inc, dec);
          const __m128 ob =
              limit4<Up, Down>(_mm_loadu_ps(x + i + 4), predecessors(ga, gb), inc, dec);
          if (!allSame(oa, ga, ob, gb)) break;
          if constexpr (D != kNoOutput) {
            _mm_storeu_ps(out + i, ga);
            _mm_storeu_ps(out + i + 4, gb);
          }
          last = broadcast3(gb);
        }
        for (; n - i >= 4; i += 4) {
          g.in = _mm_loadu_ps(x + i);
          g.guess = _mm_add_ps(last, steps);
          g.prev = predecessors(last, g.guess);
          g.out = limit4<Up, Down>(g.in, g.prev, inc, dec);
          g.same = sameBits(g.out, g.guess);
          if (g.same != 15) break;
          if constexpr (D != kNoOutput) _mm_storeu_ps(out + i, g.guess);
          last = broadcast3(g.guess);
        }
        if (n - i < 4) {
          y = last;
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
    _mm_store_ps(outs, g.out);
    _mm_store_ps(prevs, g.prev);
    _mm_store_ps(ins, g.in);
    if constexpr (D == kSeparate) _mm_storeu_ps(out + i, g.out);
    if constexpr (D == kInPlace) {
      if (ramp) {
        for (int k = 0; k < keep; ++k) out[i + k] = outs[k];
      }
      out[i + keep] = outs[keep];
    }
    y = _mm_load_ss(outs + keep);
    step = _mm_sub_ss(y, _mm_load_ss(prevs + keep));
    const bool followed = bitsOf(y) == bitsOf(_mm_load_ss(ins + keep));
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
    y = limit1<Up, Down>(_mm_load_ss(x + i), y, inc, dec);
    if constexpr (D != kNoOutput) _mm_store_ss(out + i, y);
  }
  _mm_store_ss(&s->y, y);
}

// Both directions unlimited: the output is the input, bit for bit, copied without arithmetic.
void copy(slewLimState* s, const float* x, float* out, int32_t n) {
  if (n <= 0) return;
  if (out && out != x) {
    int32_t i = 0;
    for (; n - i >= 4; i += 4) _mm_storeu_ps(out + i, _mm_loadu_ps(x + i));
    for (; i < n; ++i) _mm_store_ss(out + i, _mm_load_ss(x + i));
  }
  _mm_store_ss(&s->y, _mm_load_ss(x + n - 1));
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
