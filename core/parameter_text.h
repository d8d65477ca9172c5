// The texts of a parameter's values on the 0..1 scale that hosts automate, in both directions.
#pragma once

#include <stdint.h>

namespace ratebound {

// The text of the plain value a normalized value maps to. Not limited: a value outside 0..1
// shows the plain value it maps to. text holds valueTextCapacity units.
void normalizedToText(int32_t index, double normalized, char16_t* text);
void normalizedToText(int32_t index, double normalized, char* text);

// The normalized value of a typed text. False, with *normalized untouched, where there is none:
// texts that read as 0 or as a negative number (-inf or NaN) and endless digit strings. Finite
// values outside 0..1 are passed on, for the host to clamp.
bool textToNormalized(int32_t index, const char16_t* text, double* normalized);
bool textToNormalized(int32_t index, const char* text, double* normalized);

}  // namespace ratebound
