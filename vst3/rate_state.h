// The component state through VST3's streams: the 4 bytes of the rate, written by the processor
// and read by the processor and the controller.
#pragma once

#include "vst3/abi/host.h"

namespace ratebound {

// Writes the rate; true when the stream reports all 4 bytes written.
bool rateStateWrite(vst3::IBStream* stream, float rate);

// Reads the rate, held within the parameter's range. False, with *rate untouched, when the stream
// is null, reports any count but 4 bytes read, or holds a NaN.
bool rateStateRead(vst3::IBStream* stream, float* rate);

}  // namespace ratebound
