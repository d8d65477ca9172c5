/*
 * Turns a printf format and a row of 8-byte argument slots into text. One pass copies plain
 * characters, rebuilds each directive with a length modifier that fits this system, and hands it
 * to snprintf with the next slot's value. Slots are read in order, one per conversion, so a
 * directive that was misread would shift every later argument. For that reason input outside the
 * supported set ends the process instead of being skipped.
 */
#include "tests/loaders/slot_format.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace loaders {

namespace {

[[noreturn]] void refuse(const SlotFormatting& how, const char* format, const char* why) {
  const std::string message = std::string("the module formats \"") + format + "\", " + why +
                              ", which the " + how.standIn + " does not read\n";
  (void)!write(2, message.data(), message.size());
  abort();
}

}  // namespace

std::string formatSlots(const SlotFormatting& how, const char* format, const uint64_t* slot) {
  std::string text;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      text += *p++;
      continue;
    }
    const char* start = p++;
    // Taken before the slot is read, so %% uses up no argument.
    if (*p == '%') {
      text += '%';
      ++p;
      continue;
    }
    while (*p && strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == '*') refuse(how, format, "a width or precision taken from an argument");
    // The directive is given to this system's printf with its own modifier for the width the
    // slot's value has: ll for 64 bits.
    std::string directive(start, p);
    // The two differ for %ld under LLP64: modified is true but wide is false, so a slot holding
    // 0xFFFFFFFF prints -1. %lc and %ls are refused on modified alone.
    bool modified = false, wide = false;
    if (*p == 'z' || (*p == 'l' && p[1] == 'l')) {
      modified = wide = true;
      p += *p == 'z' ? 1 : 2;
    } else if (*p == 'l') {
      modified = true;
      wide = how.longIs64Bits;
      ++p;
    } else if (*p == 'h' || *p == 'L' || *p == 'j' || *p == 't' || *p == 'q' || *p == 'I') {
      refuse(how, format, "a length modifier other than l, ll or z");
    }
    // A format that ends inside a directive gives '\0' here, which falls to the default case and
    // stops before p is read again.
    const char conversion = *p++;
    if (strchr("diuxX", conversion) && wide) directive += "ll";
    directive += conversion;
    char piece[512];
    int length;
    const uint64_t value = *slot++;
    switch (conversion) {
      case 'd':
      case 'i':
        length =
            wide ? snprintf(piece, sizeof piece, directive.c_str(), static_cast<long long>(value))
                 : snprintf(piece, sizeof piece, directive.c_str(), static_cast<int>(value));
        break;
      case 'u':
      case 'x':
      case 'X':
        length =
            wide ? snprintf(piece, sizeof piece, directive.c_str(),
                            static_cast<unsigned long long>(value))
                 : snprintf(piece, sizeof piece, directive.c_str(), static_cast<unsigned>(value));
        break;
      case 'c':
        if (modified) refuse(how, format, "a wide character");
        length = snprintf(piece, sizeof piece, directive.c_str(), static_cast<int>(value));
        break;
      case 'f':
      case 'e':
      case 'g': {
        // The slot holds the double's bit pattern, so it is copied; a cast would convert the
        // integer's value.
        double d;
        memcpy(&d, &value, sizeof d);
        length = snprintf(piece, sizeof piece, directive.c_str(), d);
        break;
      }
      case 's': {
        if (modified) refuse(how, format, "a wide string");
        // A string has no fixed length: formatted once to measure, then into a buffer that fits.
        const char* s = reinterpret_cast<const char*>(value);
        length = snprintf(nullptr, 0, directive.c_str(), s);
        if (length < 0) return {};
        // One byte more for the terminator snprintf writes, dropped again by pop_back.
        std::string out(static_cast<size_t>(length) + 1, '\0');
        snprintf(out.data(), out.size(), directive.c_str(), s);
        out.pop_back();
        text += out;
        continue;
      }
      default:
        refuse(how, format, "a conversion other than d i u x X c s f e g");
    }
    // snprintf returns the length it needed, so %600d gives 600 and is refused, not cut short.
    if (length < 0 || static_cast<size_t>(length) >= sizeof piece)
      refuse(how, format, "a number wider than 511 characters");
    // Appended by length, so a %c of value 0 keeps its zero byte.
    text.append(piece, static_cast<size_t>(length));
  }
  return text;
}

}  // namespace loaders
