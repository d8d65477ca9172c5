#include "core/parameters.h"

#include <math.h>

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

}  // namespace ratebound
