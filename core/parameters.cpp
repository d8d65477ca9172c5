#include "core/parameters.h"

#include <math.h>
#include <bit>

namespace ratebound {

int32_t paramIndexById(uint32_t id) {
  for (int32_t i = 0; i < parameterCount; ++i)
    if (parameterNames[i].id == id) return i;
  return paramIndexNone;
}

double paramToPlain(int32_t index, double normalized) {
  const ParameterData& row = parameterData[index];
  if (row.flags & paramFlagLogarithmic) return row.min * exp(normalized * row.mapK);
  return row.min + (row.max - row.min) * normalized;
}

double paramToNormalized(int32_t index, double plain) {
  const ParameterData& row = parameterData[index];
  if (row.flags & paramFlagLogarithmic) return log(plain / row.min) / row.mapK;
  return (plain - row.min) / (row.max - row.min);
}

namespace {

// Halves away from zero. Sums beyond the 32-bit range saturate instead of overflowing the
// conversion; a NaN has no whole number and is left to the clamp, which passes it through.
double roundToInteger(double p) {
  const double sum = p + (p >= 0 ? 0.5 : -0.5);
  if (sum != sum) return sum;
  if (sum >= 2147483647.0) return 2147483647.0;
  if (sum <= -2147483648.0) return -2147483648.0;
  return static_cast<double>(static_cast<int32_t>(sum));
}

}  // namespace

double paramLimit(int32_t index, double plain) {
  const ParameterData& row = parameterData[index];
  double p = plain;
  if (row.flags & (paramFlagSwitch | paramFlagToggle))
    p = p >= 0.5 ? 1.0 : 0.0;
  else if (row.flags & paramFlagInteger)
    p = roundToInteger(p);
  // A NaN fails both comparisons and is returned unchanged.
  if (row.min > p) return row.min;
  if (row.max < p) return row.max;
  return p;
}

float paramRunningValue(int32_t index, double plain) {
  return static_cast<float>(paramLimit(index, plain));
}

// The mapping there and back is off by a few units of the double's last place at most, far below
// the float's spacing, so the first value is already the one; the steps only guard a libm of
// another platform, or the ends of the range.
double paramNormalizedOfRunning(int32_t index, float value) {
  double n = paramToNormalized(index, static_cast<double>(value));
  if (!(n >= 0.0)) n = 0.0;
  if (n > 1.0) n = 1.0;
  for (int32_t step = 0; step < 64; ++step) {
    const float runs = paramRunningValue(index, paramToPlain(index, n));
    const uint64_t b = std::bit_cast<uint64_t>(n);
    if (runs < value && n < 1.0)
      n = std::bit_cast<double>(b + 1);
    else if (runs > value && n > 0.0)
      n = std::bit_cast<double>(b - 1);
    else
      break;
  }
  return n;
}

}  // namespace ratebound
