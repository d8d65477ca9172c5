// The state that hosts store with a project, in every format: the plain maximum rate alone, as a
// 4-byte little-endian float with no header. Sessions saved by any version read back exactly.
#pragma once

#include <stdint.h>

namespace ratebound {

inline constexpr int32_t rateStateSize = 4;

void rateStateEncode(float rate, unsigned char bytes[rateStateSize]);

// The rate the bytes hold, held within the parameter's range. False, with *rate untouched, for a
// NaN: it has no place in the range, and stored it would make every output sample NaN.
bool rateStateDecode(const unsigned char bytes[rateStateSize], float* rate);

}  // namespace ratebound
