// Value texts made and read by our own digit loops: no locale, always "." as decimal separator.
// The same digits in every format: UTF-16 units for VST3, bytes for the formats that speak UTF-8.
#pragma once

namespace ratebound {

// Room for the longest text with its terminator ("-" and 123 digits, ".", two decimals).
inline constexpr int valueTextCapacity = 128;

// Writes the plain value with two truncated decimals ("15.84") and a terminator into a buffer of
// valueTextCapacity units; nothing after the terminator is touched.
void plainToText(double plain, char16_t* text);
void plainToText(double plain, char* text);

// Reads an optional "-", digits, and an optional "." with digits; stops at anything else, so an
// empty or foreign text reads as 0.
double textToPlain(const char16_t* text);
double textToPlain(const char* text);

// The texts of the formats whose texts we define, which show the single-precision value that runs
// rather than a double's image of it.

// Writes the exact value of the float rounded to the nearest hundredth, a half away from zero
// (1.125 shows "1.13"), in the form above ("4.99", "0.50", "-0.20", "nan", "inf", "-inf"), into a
// buffer of valueTextCapacity bytes; nothing after the terminator is touched. Every finite float
// has a fixed text: the largest has 39 integer digits.
void floatToText(float value, char* text);

// Reads a whole text as a number: optional spaces (ASCII space or tab), an optional "+" or "-",
// digits with an optional "." and digits (at least one digit in all: ".5" and "5." are numbers),
// optionally "e" or "E" with an optional sign and digits, optional spaces. Anything else (another
// character, an empty text, "nan", "inf", a ",") is no number: false, *value untouched.
// Otherwise *value is the float nearest the number, all of its digits and its exponent counted
// exactly (at a midpoint the one with the even mantissa), held within [low, high]: a number that
// is a float gives itself, one beyond either end that end ("1e999" gives high). low <= high, both
// finite.
bool textToFloatWithin(const char* text, float low, float high, float* value);

}  // namespace ratebound
