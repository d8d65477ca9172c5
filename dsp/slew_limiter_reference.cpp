#include "dsp/slew_limiter_reference.h"

#include <float.h>
#include <stdint.h>
#include <string.h>

#include "dsp/soft_flush.h"

namespace {

// Only +infinity exceeds the largest float.
bool unlimited(float rate) { return rate > FLT_MAX; }

// A denormal sample as a zero of its sign, on its bits: an integer operation, so that the
// compiler's choice of compare instructions cannot change what it gives.
float denormalToZero(float v) {
  uint32_t u;
  memcpy(&u, &v, sizeof u);
  if ((u & 0x7f800000u) == 0) u &= 0x80000000u;
  memcpy(&v, &u, sizeof v);
  return v;
}

// The comparisons are strict and oriented this way on purpose: a NaN input then yields the bound
// (lo first, hi last), so the output stays a number.
template <bool LimitUp, bool LimitDown, bool Write>
void run(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  const bool zeroDenormals = (LimitUp || LimitDown) && slewLimReadsDenormalsAsZero();
  float y = s->y;
  // Where the flush is done in software (soft_flush.h), the state and the steps as operands, and
  // each bound as a result; a state left untouched by an empty block keeps its bits.
  if (n > 0) y = slewLimFlushed(y);
  const float inc = slewLimFlushed(c->maxInc), dec = slewLimFlushed(c->maxDec);
  for (int32_t i = 0; i < n; ++i) {
    float o = x[i];
    if (zeroDenormals) o = denormalToZero(o);
    if constexpr (LimitDown) {
      const float lo = slewLimFlushed(y - dec);
      o = o > lo ? o : lo;
    }
    if constexpr (LimitUp) {
      const float hi = slewLimFlushed(y + inc);
      o = o < hi ? o : hi;
    }
    y = o;
    if constexpr (Write) out[i] = o;
  }
  s->y = y;
}

template <bool Write>
void dispatch(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n) {
  const bool up = !unlimited(c->maxRateUp), down = !unlimited(c->maxRateDown);
  if (up && down)
    run<true, true, Write>(c, s, x, out, n);
  else if (up)
    run<true, false, Write>(c, s, x, out, n);
  else if (down)
    run<false, true, Write>(c, s, x, out, n);
  else
    run<false, false, Write>(c, s, x, out, n);
}

}  // namespace

void slewLimRunReference(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                         int32_t n) {
  if (out)
    dispatch<true>(c, s, x, out, n);
  else
    dispatch<false>(c, s, x, out, n);
}

bool slewLimReadsDenormalsAsZero(void) {
  // A build that flushes in software always computes as the native modules in their flush mode.
  if constexpr (slewLimSoftFlush) return true;
  // A denormal that compares greater than zero is read as itself. volatile, so that the compiler
  // cannot answer at build time, for the default mode.
  static volatile float tiny = FLT_MIN / 2;
  return !(tiny > 0.0f);
}
