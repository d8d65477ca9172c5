// The parameter row as VST3 hosts read it: getParameterInfo's records, made from the
// format-neutral row at compile time.
#pragma once

#include "core/parameters.h"
#include "vst3/abi/controller.h"

namespace ratebound {

extern const vst3::ParameterInfo parameterInfo[parameterCount];        // ratebound.vst3's
extern const vst3::ParameterInfo stereoParameterInfo[parameterCount];  // ratebound-stereo.vst3's

}  // namespace ratebound
