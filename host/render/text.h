// Texts as the plug-in hands them over (fixed arrays, 8-bit or UTF-16) turned into UTF-8.
#pragma once

#include <stddef.h>

#include <string>

namespace render {

// Up to the first zero unit or `units` units; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const char16_t* text, size_t units);

// Up to the first zero byte or `bytes` bytes, whichever comes first.
std::string fromFixed(const char* text, size_t bytes);

// A number the way a person writes it: no exponent for everyday values, no trailing zeros.
std::string formatNumber(double value);

}  // namespace render
