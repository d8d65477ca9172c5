// Speculate and verify. Each output depends on the previous one through a subtraction, a maximum
// and a minimum, so the serial loop is bound by that chain. Most of the time the next outputs are
// easy to guess, though: either they equal the inputs (the signal moves slower than the limit), or
// the last step repeats (a ramp at the limit). For a vector of samples at once the kernel takes the
// guessed outputs as the predecessors, computes the outputs from them with exactly the serial
// loop's operations (one vector lane each), and keeps the lanes up to the first whose result
// differs from its guess. That lane is exact too: its predecessor was verified. Guesses are
// compared as bit patterns, since NaN != NaN and -0 == +0 as floats, and a verified value must
// carry the bits the serial loop would give.
//
// Each channel moves between three ways of running, all of them exact:
// - following: the output is the input, 32 samples per branch, checked with one compare per lane
//   (see follows() for why that compare is exact);
// - ramping: the output moves by the same step every sample; the guesses are two chains of adds
//   (the outputs and their predecessors, one vector apart), checked against the rule;
// - serial: the rule one sample at a time, for as long as neither guess would hold. It ends as
//   soon as the output follows the input again, or repeats its step, at the end of a round of a
//   few samples, counted in registers (nothing stored is read back). The number of rounds it
//   waits for grows where ending proves premature (noise), so that a signal that never settles
//   stays serial, and starts small again with every block.
// Two channels run side by side (runTwo): each follows and ramps on its own, and while both are
// serial, their two chains run in two lanes of one vector, at the cost of one.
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

// The parts of a block's run that a channel moves between, kept in one function per run: for
// blocks of a few dozen samples the calls between them would cost as much as the samples.
#define RATEBOUND_PART inline __attribute__((always_inline))

template <lanes::Lanes L>
struct Kernel {
  using vec = typename L::vec;
  using one = typename L::one;
  static constexpr int32_t N = L::kWidth;

  enum Dest { kNoOutput, kSeparate, kInPlace };

  // Samples per branch where the output follows the input: 32 lanes of compare results fill one
  // 32-bit mask, which tells the first sample that did not follow.
  static constexpr int32_t kFollowBlock = 32;
  static constexpr int32_t kFollowVectors = kFollowBlock / N;
  static_assert(kFollowBlock % N == 0 && kFollowBlock <= 32);

  // Serial runs go kChunk samples per round, and end after this many rounds in a row that
  // followed their inputs, or repeated their step (see serial()); each ending that gains nothing
  // doubles that number for the channel, up to the largest.
  static constexpr int32_t kChunk = 8;
  static constexpr int32_t kPairChunk = 4;  // shorter: two channels keep every output vector
  static constexpr int32_t kFollowAfter = 1;
  static constexpr int32_t kRampAfter = 1;
  static constexpr int32_t kMostAfter = 16;
  // Serial runs with fewer samples left than this go to the end of the block.
  static constexpr int32_t kLeastGuessed = 2 * kFollowBlock;

  // Steps below this disable the one-compare follow test (see follows()); such rates run by the
  // full check.
  static constexpr float kLeastFollowBound = 0x1p-100f;

  static bool unlimited(float rate) { return rate > FLT_MAX; }

  enum Mode : uint8_t { kFollow, kRamp, kSerial };

  // One channel's progress through its block. The loops copy what they use into locals and write
  // it back when they end: stores through the output pointer may alias a field of this record, and
  // a compiler would then reload it after every store.
  struct Channel {
    const float* x;
    float* out;
    int32_t n;
    int32_t i;     // samples done
    one y;         // the last output
    one step;      // the last output step (ramps)
    Mode mode;
    bool yInMemory;  // following: x[i - 1] reads as y (so the predecessors can be loaded)
    bool limited;    // the last output did not follow its input
    bool fresh;      // following: a serial run has just ended
    int32_t followAfter, rampAfter;  // see kFollowAfter
    int32_t followed, repeated;      // serial: rounds in a row that followed, or ramped
  };

  // Everything a block needs of the coefficients and the floating-point mode, in lanes.
  template <bool Up, bool Down, bool Daz>
  struct Rule {
    vec inc, dec, keep, bound, perN, unit;
    one inc1, dec1, keep1;

    // The steps as operands of the flush mode (soft_flush.h).
    explicit Rule(const slewLimCoeffs* c) {
      inc = L::splat(slewLimFlushed(c->maxInc));
      dec = L::splat(slewLimFlushed(c->maxDec));
      float keepValue;
      const uint32_t keepBits = Daz ? 0x80000000u : 0xffffffffu;
      memcpy(&keepValue, &keepBits, sizeof keepValue);
      keep = L::splat(keepValue);
      inc1 = L::lane0(inc);
      dec1 = L::lane0(dec);
      keep1 = L::lane0(keep);
      perN = L::splat(static_cast<float>(N));
      static volatile float unitValue = 1.0f;
      unit = L::splat(unitValue);
      const float up = slewLimFlushed(c->maxInc), down = slewLimFlushed(c->maxDec);
      float b = FLT_MAX;
      bool usable = true;
      if constexpr (Up) {
        b = up;
        usable = up >= kLeastFollowBound;
      }
      if constexpr (Down) {
        if (down < b) b = down;
        usable = usable && down >= kLeastFollowBound;
      }
      if constexpr (!Up && !Down) usable = false;
      bound = L::splat(usable ? b : 0.0f);  // |d| < 0 never holds
    }

    // The serial rule in lane 0, in the reference's operation order: a denormal input as a zero
    // of its sign where the mode reads it so, then the lower bound, the upper last. The first step
    // is not left to SSE's maxps and minps, which return the zero they read under
    // denormals-are-zero on Intel's and AMD's processors but the denormal itself under qemu's
    // emulation (and NEON's selects always pass the bits on).
    one limit1(one x, one y) const {
      if constexpr (Daz) x = L::denormalToZero1(x, keep1);
      if constexpr (Down) x = L::maxSelect1(x, bound1(L::sub1(y, dec1)));
      if constexpr (Up) x = L::minSelect1(x, bound1(L::add1(y, inc1)));
      return x;
    }

    // The same rule in every lane, lane k limited against prev lane k.
    vec limit(vec x, vec prev) const {
      if constexpr (Daz) x = L::denormalsToZero(x, keep);
      if constexpr (Down) x = L::maxSelect(x, bounds(L::sub(prev, dec)));
      if constexpr (Up) x = L::minSelect(x, bounds(L::add(prev, inc)));
      return x;
    }

    // A bound as the flush mode leaves it, where the build flushes in software (soft_flush.h;
    // keep is then always -0.0f); elsewhere the processor has done so already.
    one bound1(one b) const {
      if constexpr (slewLimSoftFlush) b = L::denormalToZero1(b, keep1);
      return b;
    }
    vec bounds(vec b) const {
      if constexpr (slewLimSoftFlush) b = L::denormalsToZero(b, keep);
      return b;
    }

    // The input as the rule reads it: in flush mode a denormal is a zero of its sign, which is
    // what a multiplication by one gives there (it reads the denormal as that zero); every other
    // number comes out with its own bits, and a NaN never passes the follow test anyway. The one
    // is read from a volatile, or the compiler would fold the multiplication away. One
    // operation where clearing the denormals on their bits takes four, and only in the follow
    // test, whose subtraction reads them the same way.
    vec asRead(vec x) const {
      if constexpr (slewLimSoftFlush) return L::denormalsToZero(x, keep);
      if constexpr (Daz) return L::mul(x, unit);
      return x;
    }

    // Lanes where the output is the input as read, by one compare: |x - prev| < bound, the bound
    // the smaller of the limited steps. Exact because rounding is monotone: were x above
    // hi = fl(prev + inc), then, hi being the rounding of prev + inc, x - prev > inc and
    // fl(x - prev) >= inc (the same for lo = fl(prev - dec) below); the flush of a tiny result to
    // zero is monotone too. Where x equals a bound the rule returns the bound, the same number; its
    // bits differ only for zeros of opposite sign, which needs prev = -inc (or dec) exactly, and
    // then |x - prev| is the step itself. Steps of 2^-100 and more keep prev +- step away from
    // the denormals, where a flush could make such a zero from an inexact sum; smaller ones turn
    // the test off. A NaN or an infinity anywhere fails it.
    // Where the build flushes in software, the arithmetic reads denormals as themselves: both
    // operands are cleared first, so that the test reads them as the rule does.
    vec follows(vec x, vec prev) const {
      if constexpr (slewLimSoftFlush) {
        x = L::denormalsToZero(x, keep);
        prev = L::denormalsToZero(prev, keep);
      }
      return L::absBelow(L::sub(x, prev), bound);
    }
  };

  // ---------------------------------------------------------------------------------------------
  // Following.

  // f(0), f(1), ..., f(Count - 1), written out: the follow test keeps its masks in registers.
  template <int Count, int V = 0, class F>
  static void unrolled(F&& f) {
    if constexpr (V < Count) {
      f(V);
      unrolled<Count, V + 1>(f);
    }
  }

  // Tests kFollowVectors (or one) vectors at x + i, the first predecessor y itself or x[i - 1],
  // and writes them out; returns the mask of the lanes that passed, all of them as -1.
  template <int Vectors, bool Up, bool Down, bool Daz, Dest D>
  RATEBOUND_PART static uint32_t followTest(const Rule<Up, Down, Daz>& r, const float* x, float* out, int32_t i,
                             bool yInMemory, one y) {
    const vec first = yInMemory ? L::load(x + i - 1) : L::shiftIn(L::broadcast(y), L::load(x + i));
    vec pass[Vectors];
    unrolled<Vectors>([&](int v) {
      const vec in = L::load(x + i + v * N);
      const vec prev = v == 0 ? first : L::load(x + i + v * N - 1);
      // Written before the verdict: what is wrong is written again later. In place only the
      // denormals change, and a zero read back reads as the denormal did.
      if constexpr (D == kSeparate || (D == kInPlace && Daz)) L::store(out + i + v * N, r.asRead(in));
      pass[v] = r.follows(in, prev);
    });
    vec all = pass[0];
    unrolled<Vectors - 1>([&](int v) { all = L::both(all, pass[v + 1]); });
    if (L::allTrue(all)) return ~0u;
    uint32_t bits = 0;
    unrolled<Vectors>(
        [&](int v) { bits |= static_cast<uint32_t>(L::maskBits(pass[v])) << (v * N); });
    return Vectors * N == 32 ? bits : bits | ~((1u << (Vectors * N)) - 1);
  }

  template <bool Up, bool Down, bool Daz, Dest D>
  RATEBOUND_PART static void follow(const Rule<Up, Down, Daz>& r, Channel& c) {
    const float* x = c.x;
    float* out = c.out;
    const int32_t n = c.n;
    int32_t i = c.i;
    one y = c.y;
    bool yInMemory = c.yInMemory, limited = c.limited, fresh = c.fresh;
    c.fresh = false;
    for (;;) {
      if (n - i < N) break;
      uint32_t pass;
      const bool whole = n - i >= kFollowBlock;
      if (whole)
        pass = followTest<kFollowVectors, Up, Down, Daz, D>(r, x, out, i, yInMemory, y);
      else
        pass = followTest<1, Up, Down, Daz, D>(r, x, out, i, yInMemory, y);
      if (pass == ~0u) {
        i += whole ? kFollowBlock : N;
        yInMemory = true;
        limited = false;
        fresh = false;
        continue;
      }
      // A miss in the first test of a block, or in the one after a sample that did not follow:
      // serial from here, keeping nothing. Noise always ends up here, on a branch that is
      // always taken, while acting on where the miss lies would be a coin toss.
      if (!yInMemory) {
        c.i = i;
        c.y = y;
        c.limited = limited;
        c.mode = kSerial;
        return;
      }
      const int f = __builtin_ctz(~pass);
      // A serial run that ended here for nothing: the next one waits for a longer stretch.
      if (fresh && f < N)
        c.followAfter = c.followAfter < kMostAfter ? 2 * c.followAfter : kMostAfter;
      else if (f >= N)
        c.followAfter = kFollowAfter;
      fresh = false;
      // One sample at the limit in a followed signal: the rule for it, then following again. Its
      // predecessor followed its input, which reads as it.
      i += f;
      y = L::load1(x + i - 1);
      if constexpr (Daz) y = L::denormalToZero1(y, r.keep1);
      const one in = L::load1(x + i);
      const one o = r.limit1(in, y);
      c.step = L::sub1(o, y);
      y = o;
      if constexpr (D != kNoOutput) L::store1(out + i, y);
      ++i;
      limited = L::bits1(y) != L::bits1(in);
      yInMemory = !limited;
    }
    if (yInMemory) {
      y = L::load1(x + i - 1);
      if constexpr (Daz) y = L::denormalToZero1(y, r.keep1);
    }
    c.i = i;
    c.y = y;
    c.yInMemory = yInMemory;
    c.limited = limited;
    c.mode = kSerial;
  }

  // ---------------------------------------------------------------------------------------------
  // Ramping.

  template <bool Up, bool Down, bool Daz, Dest D>
  RATEBOUND_PART static void ramp(const Rule<Up, Down, Daz>& r, Channel& c) {
    const float* x = c.x;
    float* out = c.out;
    const int32_t n = c.n;
    int32_t i = c.i;
    one y = c.y, step = c.step;
    int stalls = 0;
    bool progressed = false;
    c.mode = kSerial;
    while (n - i >= N) {
      // guess lane k: y + (k + 1) step; prev lane k: the guess before it. Both move on by N steps
      // per vector, each by its own add, so lane k of prev stays lane k - 1 of guess, bit for bit.
      const vec steps = L::mul(L::broadcast(step), L::counting(1.0f));
      const vec perVector = L::mul(L::broadcast(step), r.perN);  // = lane N - 1 of steps
      vec guess = L::add(L::broadcast(y), steps);
      vec prev = L::shiftIn(L::broadcast(y), guess);
      vec in, o;
      int same;
      for (;;) {
        in = L::load(x + i);
        o = r.limit(in, prev);
        same = L::sameBits(o, guess);
        if (same != L::kAllLanes) break;
        if constexpr (D != kNoOutput) L::store(out + i, guess);
        i += N;
        stalls = 0;
        progressed = true;
        if (n - i < N) break;
        guess = L::add(guess, perVector);
        prev = L::add(prev, perVector);
      }
      if (same == L::kAllLanes) {
        const vec last = L::broadcastLast(guess);
        step = L::lane0(L::sub(last, L::broadcastLast(prev)));
        y = L::lane0(last);
        break;
      }
      // Lanes before the first miss equal their guesses; the missed lane is exact as computed.
      const int f = __builtin_ctz(~static_cast<unsigned>(same));
      if constexpr (D == kSeparate) L::store(out + i, o);
      if constexpr (D == kInPlace) L::store(out + i, L::keepFirst(o, in, f));
      const vec at = L::broadcastLane(o, f);
      y = L::lane0(at);
      step = L::lane0(L::sub(at, L::broadcastLane(prev, f)));
      i += f + 1;
      if ((L::sameBits(o, in) >> f) & 1) {
        // The ramp has arrived at the input.
        c.mode = kFollow;
        c.yInMemory = false;
        c.limited = false;
        break;
      }
      // A new step (another binade, or the input turned): guess again from here, unless
      // guesses keep failing at once; the serial run then waits for a longer repetition.
      if (f < N / 2 && (++stalls >= 2 || !progressed)) {
        c.rampAfter = c.rampAfter < kMostAfter ? 2 * c.rampAfter : kMostAfter;
        break;
      }
    }
    if (progressed) c.rampAfter = kRampAfter;
    c.i = i;
    c.y = y;
    c.step = step;
    if (c.mode == kSerial) c.limited = true;
  }

  // ---------------------------------------------------------------------------------------------
  // Serial.

  // After a serial run: followed or ramping for long enough, or at the end.
  RATEBOUND_PART static void endSerial(Channel& c) {
    if (c.followed >= c.followAfter) {
      c.mode = kFollow;
      c.yInMemory = true;
      c.limited = false;
      c.fresh = true;
    } else if (c.repeated >= c.rampAfter) {
      c.mode = kRamp;
    } else {
      return;
    }
    c.followed = c.repeated = 0;
  }

  // The serial rule, kChunk samples per round; a round counts as followed where its last two
  // outputs carry their inputs' bits, and as a ramp where its outputs' bits moved in its middle
  // and at its end by as much as at the end of the round before (a float's bits grow linearly
  // with it within a binade). A few integer operations per round, without a branch (in noise each
  // sample goes either way), and one test: the chain leaves room for those, a branch or a count
  // per sample would cost the serial loop its speed.
  static uint32_t bitsAt(const float* p) {
    uint32_t u;
    memcpy(&u, p, sizeof u);
    return u;
  }

  template <bool Up, bool Down, bool Daz, bool Write>
  RATEBOUND_PART static void serial(const Rule<Up, Down, Daz>& r, Channel& c) {
    const float* x = c.x;
    float* out = c.out;
    const int32_t n = c.n;
    const int32_t followAfter = c.followAfter, rampAfter = c.rampAfter;
    int32_t i = c.i, followed = c.followed, repeated = c.repeated;
    one y = c.y, before = L::sub1(c.y, c.step);
    uint32_t move = L::bits1(y) - L::bits1(before);
    // Close to the end a new guess would gain too little to pay for the counting.
    while (n - i >= kLeastGuessed) {
      one at[kChunk + 1];
      uint32_t notFollowed = 0;
      at[0] = y;
      unrolled<kChunk>([&](int k) {
        // The input's bits read before the output is written over it, in place.
        const uint32_t in = bitsAt(x + i + k);
        at[k + 1] = r.limit1(L::load1(x + i + k), at[k]);
        if constexpr (Write) L::store1(out + i + k, at[k + 1]);
        if (k >= kChunk - 2) notFollowed |= L::bits1(at[k + 1]) ^ in;
      });
      const auto moved = [&](int k) { return L::bits1(at[k]) - L::bits1(at[k - 1]); };
      const uint32_t last = moved(kChunk);
      const uint32_t notRepeated = (moved(kChunk / 2) ^ move) | (last ^ move);
      move = last;
      before = at[kChunk - 1];
      y = at[kChunk];
      i += kChunk;
      followed = (followed + 1) & -static_cast<int32_t>(notFollowed == 0);
      repeated = (repeated + 1) & -static_cast<int32_t>(notRepeated == 0 && notFollowed != 0);
      if (followed >= followAfter || repeated >= rampAfter) break;
    }
    if (n - i < kLeastGuessed) {
      followed = repeated = 0;  // as in serialPair
      for (; i < n; ++i) {
        before = y;
        y = r.limit1(L::load1(x + i), y);
        if constexpr (Write) L::store1(out + i, y);
      }
    }
    c.i = i;
    c.y = y;
    c.step = L::sub1(y, before);
    c.followed = followed;
    c.repeated = repeated;
    endSerial(c);
  }

  // Two channels' serial runs in lanes 0 and 1, until either may end its run or reaches its end.
  template <bool Up, bool Down, bool Daz, bool Write>
  static void serialPair(const Rule<Up, Down, Daz>& r, Channel& a, Channel& b) {
    const float *xa = a.x, *xb = b.x;
    float *outa = a.out, *outb = b.out;
    int32_t ia = a.i, ib = b.i;
    const int32_t end = ia + (a.n - ia < b.n - ib ? a.n - ia : b.n - ib);
    int32_t fa = a.followed, fb = b.followed, ra = a.repeated, rb = b.repeated;
    const int32_t fAfterA = a.followAfter, fAfterB = b.followAfter;
    const int32_t rAfterA = a.rampAfter, rAfterB = b.rampAfter;
    vec y = L::make2(a.y, b.y), before = L::sub(y, L::make2(a.step, b.step));
    while (end - ia >= kPairChunk) {
      // As serial's rounds: followed where every output is its input, a ramp where the first,
      // middle and last moves of the round repeat the move before it.
      int followedBoth = L::kAllLanes, repeatedBoth;
      const vec move = L::sub(y, before);
      vec at[kPairChunk + 1];
      at[0] = y;
      unrolled<kPairChunk>([&](int k) {
        const vec in = L::load2(xa + ia + k, xb + ib + k);
        const vec o = r.limit(in, at[k]);
        if constexpr (Write) L::store2(outa + ia + k, outb + ib + k, o);
        followedBoth &= L::sameBits(o, in);
        at[k + 1] = o;
      });
      repeatedBoth = L::sameBits(L::sub(at[1], at[0]), move) &
                     L::sameBits(L::sub(at[kPairChunk / 2 + 1], at[kPairChunk / 2]), move) &
                     L::sameBits(L::sub(at[kPairChunk], at[kPairChunk - 1]), move);
      before = at[kPairChunk - 1];
      y = at[kPairChunk];
      ia += kPairChunk;
      ib += kPairChunk;
      const int repeats = repeatedBoth & ~followedBoth;
      fa = (fa + 1) & -(followedBoth & 1);
      fb = (fb + 1) & -((followedBoth >> 1) & 1);
      ra = (ra + 1) & -(repeats & 1);
      rb = (rb + 1) & -((repeats >> 1) & 1);
      if (fa >= fAfterA || fb >= fAfterB || ra >= rAfterA || rb >= rAfterB) break;
    }
    if (end - ia < kPairChunk) {
      // Rounds uncounted: what the counts said is no longer true of the last outputs.
      fa = fb = ra = rb = 0;
      for (; ia < end; ++ia, ++ib) {
        before = y;
        y = r.limit(L::load2(xa + ia, xb + ib), y);
        if constexpr (Write) L::store2(outa + ia, outb + ib, y);
      }
    }
    const vec step = L::sub(y, before);
    a.i = ia;
    b.i = ib;
    a.y = L::lane0(y);
    b.y = L::lane1(y);
    a.step = L::lane0(step);
    b.step = L::lane1(step);
    a.followed = fa;
    b.followed = fb;
    a.repeated = ra;
    b.repeated = rb;
    endSerial(a);
    endSerial(b);
  }

  // ---------------------------------------------------------------------------------------------
  // Blocks.

  static Channel start(slewLimState* s, const float* x, float* out, int32_t n) {
    Channel c{};
    c.x = x;
    c.out = out;
    c.n = n;
    c.y = L::make1(slewLimFlushed(s->y));  // runs for blocks of at least one sample only
    c.step = L::make1(0.0f);
    c.mode = kFollow;
    c.followAfter = kFollowAfter;
    c.rampAfter = kRampAfter;
    return c;
  }

  // Follows and ramps until the channel needs the serial rule or is done.
  template <bool Up, bool Down, bool Daz, Dest D>
  RATEBOUND_PART static void guess(const Rule<Up, Down, Daz>& r, Channel& c) {
    while (c.i < c.n && c.mode != kSerial) {
      if (c.mode == kFollow)
        follow<Up, Down, Daz, D>(r, c);
      else
        ramp<Up, Down, Daz, D>(r, c);
    }
  }

  template <bool Up, bool Down, bool Daz>
  static void guessAny(const Rule<Up, Down, Daz>& r, Channel& c) {
    if (!c.out)
      guess<Up, Down, Daz, kNoOutput>(r, c);
    else if (c.out == c.x)
      guess<Up, Down, Daz, kInPlace>(r, c);
    else
      guess<Up, Down, Daz, kSeparate>(r, c);
  }

  template <bool Up, bool Down, bool Daz>
  static void serialAny(const Rule<Up, Down, Daz>& r, Channel& c) {
    if (c.out)
      serial<Up, Down, Daz, true>(r, c);
    else
      serial<Up, Down, Daz, false>(r, c);
  }

  template <bool Up, bool Down, bool Daz, Dest D>
  static void runOne(const slewLimCoeffs* coeffs, slewLimState* s, const float* x, float* out,
                     int32_t n) {
    const Rule<Up, Down, Daz> r(coeffs);
    Channel c = start(s, x, out, n);
    while (c.i < n) {
      guess<Up, Down, Daz, D>(r, c);
      if (c.i < n) serial<Up, Down, Daz, D != kNoOutput>(r, c);
    }
    L::store1(&s->y, c.y);
  }

  template <bool Up, bool Down, bool Daz>
  static void runOneAny(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                        int32_t n) {
    if (!out)
      runOne<Up, Down, Daz, kNoOutput>(c, s, x, out, n);
    else if (out == x)
      runOne<Up, Down, Daz, kInPlace>(c, s, x, out, n);
    else
      runOne<Up, Down, Daz, kSeparate>(c, s, x, out, n);
  }

  // Both channels write (out[k] not null).
  template <bool Up, bool Down, bool Daz>
  static void runTwo(const slewLimCoeffs* coeffs, slewLimState* s, const float* const* x,
                     float* const* out, int32_t n) {
    const Rule<Up, Down, Daz> r(coeffs);
    Channel a = start(&s[0], x[0], out[0], n), b = start(&s[1], x[1], out[1], n);
    while (a.i < n || b.i < n) {
      guessAny(r, a);
      guessAny(r, b);
      if (a.i < n && b.i < n)
        serialPair<Up, Down, Daz, true>(r, a, b);
      else if (a.i < n)
        serialAny(r, a);
      else if (b.i < n)
        serialAny(r, b);
    }
    L::store1(&s[0].y, a.y);
    L::store1(&s[1].y, b.y);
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

  // run.template operator()<Up, Down, Daz>() for the limited directions of c and the calling
  // thread's mode, or unlimited() where neither direction is limited: one choice per block.
  template <class Run, class Unlimited>
  static void byRule(const slewLimCoeffs* c, Run&& run, Unlimited&& unlimitedBoth) {
    const bool up = !unlimited(c->maxRateUp), down = !unlimited(c->maxRateDown);
    const auto inMode = [&]<bool Up, bool Down>() {
      if (slewLimReadsDenormalsAsZero())
        run.template operator()<Up, Down, true>();
      else
        run.template operator()<Up, Down, false>();
    };
    if (up && down)
      inMode.template operator()<true, true>();
    else if (up)
      inMode.template operator()<true, false>();
    else if (down)
      inMode.template operator()<false, true>();
    else
      unlimitedBoth();
  }

  // x and out are the same array, or do not overlap, or out is null (slewLimRunFast sees to it).
  static void limitBlock(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                         int32_t n) {
    if (n <= 0) return;
    byRule(
        c, [&]<bool Up, bool Down, bool Daz>() { runOneAny<Up, Down, Daz>(c, s, x, out, n); },
        [&] { copy(s, x, out, n); });
  }

  // Two channels with their own states and the same coefficients. out[k] is x[k] or overlaps no
  // buffer of either channel, and is not null; the inputs may be the same (slewLimRunFastPair
  // sees to it).
  static void limitPair(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n) {
    if (n <= 0) return;
    byRule(
        c, [&]<bool Up, bool Down, bool Daz>() { runTwo<Up, Down, Daz>(c, s, x, out, n); },
        [&] {
          for (int k = 0; k < 2; ++k) copy(&s[k], x[k], out[k], n);
        });
  }
};

#undef RATEBOUND_PART

}  // namespace
