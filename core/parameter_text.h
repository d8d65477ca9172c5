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

// The texts of the formats whose texts we define (CLAP, AU): they show the single-precision
// value that runs, rounded to the hundredth, and read every text they write back to itself. The
// VST3 texts above stay as that module has always written them (a rate typed as "5" shows
// "4.99" there, the truncated double image of the float).

// The text of a running rate: floatToText, valueTextCapacity bytes ("100.00", "4.99").
void rateToText(float rate, char* text);

// The rate a typed text names, read whole as textToFloatWithin reads it and held within the
// parameter's range: the float nearest the number, so a text that names a float exactly runs at
// exactly that rate, a number beyond an end (zero and negative ones included) runs at that end,
// and rateToText writes back any text it wrote for a rate within the range. False, with *rate
// untouched, where the text is no number ("1,000", "100abc", "nan", an empty text).
bool textToRate(const char* text, float* rate);

// The text of the rate a normalized value runs at (held within the range, as the limiter holds
// it; NaN shows "nan"). text holds valueTextCapacity bytes.
void normalizedToRateText(int32_t index, double normalized, char* text);

// The normalized value, within 0..1, of the rate a typed text names (as textToRate reads it):
// the rate it runs at is that rate, which normalizedToRateText shows as rateToText does. False,
// with *normalized untouched, where textToRate refuses the text.
bool rateTextToNormalized(int32_t index, const char* text, double* normalized);

}  // namespace ratebound
