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

}  // namespace ratebound
