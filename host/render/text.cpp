/*
 * Converts bounded character arrays, which may lack a terminator, into std::string and formats
 * numbers. utf8FromUtf16 joins surrogate pairs into one code point and leaves the byte encoding to
 * appendUtf8.
 */
#include "host/render/text.h"

#include <stdio.h>
#include <string.h>

namespace render {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the low six, 0x29, into
    // the continuation byte.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8FromUtf16(const char16_t* text, size_t units) {
  std::string out;
  for (size_t i = 0; i < units && text[i] != 0; ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i then skips the
      // second half, which would otherwise come out as U+FFFD.
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string fromFixed(const char* text, size_t bytes) {
  const void* zero = memchr(text, 0, bytes);
  return std::string(text, zero == nullptr ? bytes : static_cast<size_t>(static_cast<const char*>(zero) - text));
}

std::string formatNumber(double value) {
  char buffer[64];
  // Ten significant digits hide binary rounding, so 0.1 prints as "0.1". From 1e10 on, %g switches
  // to an exponent.
  snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

}  // namespace render
