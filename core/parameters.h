// The parameter row: what each parameter is, in no format's words. Every adapter reads its names,
// range, default and mapping from here and says them in its own format.
#pragma once

#include <stdint.h>

namespace ratebound {

// How a row maps and limits its values.
inline constexpr uint32_t paramFlagSwitch = 1;       // stored values become exactly 0 or 1
inline constexpr uint32_t paramFlagToggle = 2;       // the same effect as paramFlagSwitch
inline constexpr uint32_t paramFlagInteger = 4;      // stored values are rounded to whole numbers
inline constexpr uint32_t paramFlagLogarithmic = 8;  // plain = min * exp(mapK * normalized)

// Range, default and mapping of one parameter. Plain values are in the parameter's own units.
struct ParameterData {
  double min;
  double max;
  double def;
  uint32_t flags;
  double mapK;  // ln(max / min) for a logarithmic row, stored rather than computed
};

// What hosts show and store of one parameter. The ID is kept in saved sessions and automation by
// every format that has numeric IDs: it never changes.
struct ParameterNames {
  uint32_t id;
  const char* title;  // the full name
  const char*
      shortTitle;  // the name where room is short, and the name formats without a choice use
  const char* units;
  int32_t stepCount;     // 0: continuous
  double defNormalized;  // the default on the 0..1 scale hosts automate
  bool automatable;
};

inline constexpr int32_t parameterCount = 1;
inline constexpr int32_t paramIndexNone = -1;
inline constexpr int32_t paramIndexMaxRate = 0;
inline constexpr uint32_t paramIdMaxRate = 0x409f3d73;

inline constexpr ParameterData parameterData[parameterCount] = {
    {1.0, 10000.0, 10000.0, paramFlagLogarithmic, 9.210340371976184},
};

// Constant rows, so that adapters can build their own format's tables from them at compile time.
inline constexpr ParameterNames parameterNames[parameterCount] = {
    {paramIdMaxRate, "Maximumm rate", "Max rate", "", 0, 1.0, true},
};

// The row of the parameter with this ID, or paramIndexNone.
int32_t paramIndexById(uint32_t id);

// Pure conversions: neither tests nor limits its argument (NaN in, NaN out).
double paramToPlain(int32_t index, double normalized);
double paramToNormalized(int32_t index, double plain);

// The plain value to store: switch or integer adjustment, then clamped to [min, max].
double paramLimit(int32_t index, double plain);

// The single-precision value that runs for a plain value: paramLimit narrowed to float (NaN stays
// NaN).
float paramRunningValue(int32_t index, double plain);

// The normalized value, within 0..1, that runs at exactly `value` (a value within the range of a
// row whose mapping rises): what a format whose texts we define reports for a running value.
double paramNormalizedOfRunning(int32_t index, float value);

}  // namespace ratebound
