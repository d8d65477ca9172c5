// The compiled-in parameter tables and the mapping between normalized and plain values.
#pragma once

#include <stdint.h>

#include "vst3/abi/controller.h"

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

inline constexpr int32_t parameterCount = 1;
inline constexpr int32_t paramIndexNone = -1;
inline constexpr int32_t paramIndexMaxRate = 0;
inline constexpr vst3::ParamID paramIdMaxRate = 0x409f3d73;

extern const ParameterData parameterData[parameterCount];
extern const vst3::ParameterInfo parameterInfo[parameterCount];

// The row of the parameter with this ID, or paramIndexNone.
int32_t paramIndexById(vst3::ParamID id);

// Pure conversions: neither tests nor limits its argument (NaN in, NaN out).
double paramToPlain(int32_t index, double normalized);
double paramToNormalized(int32_t index, double plain);

// The plain value to store: switch or integer adjustment, then clamped to [min, max].
double paramLimit(int32_t index, double plain);

}  // namespace ratebound
