// The arm64 slice. Apple's arm64 convention differs from AAPCS64 in variadic calls: every variadic
// argument goes on the stack in its own 8-byte slot, and va_list is a plain pointer to the next
// slot (AAPCS64's is a 32-byte record over saved registers). glibc's vsnprintf would read Apple's
// pointer as that record, so the formatting stand-ins here walk the slots themselves, for the
// conversions our modules use, and stop the test at any other.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/stand_ins.h"

namespace macho {

namespace {

[[noreturn]] void refuse(const char* format, const char* why) {
  const std::string message = std::string("macho: the module formats \"") + format + "\", " + why +
                              ", which the arm64 formatting stand-in does not read\n";
  (void)!write(2, message.data(), message.size());
  abort();
}

// Formats into text as C's printf does, taking each argument from the next 8-byte slot.
// Supported: %%, and d i u x X c s f e g with flags, a width and a precision written as digits,
// and the length modifiers l, ll and z (all 8 bytes wide on arm64).
std::string format(const char* format, const uint64_t* slot) {
  std::string text;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      text += *p++;
      continue;
    }
    const char* start = p++;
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
    if (*p == '*') refuse(format, "a width or precision taken from an argument");
    bool wide = false;
    if (*p == 'l' || *p == 'z') {
      wide = true;
      if (*p++ == 'l' && *p == 'l') ++p;
    } else if (*p == 'h' || *p == 'L' || *p == 'j' || *p == 't' || *p == 'q') {
      refuse(format, "a length modifier other than l, ll or z");
    }
    const char conversion = *p++;
    std::string directive(start, p);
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
        if (wide) refuse(format, "a wide character");
        length = snprintf(piece, sizeof piece, directive.c_str(), static_cast<int>(value));
        break;
      case 'f':
      case 'e':
      case 'g': {
        double d;
        memcpy(&d, &value, sizeof d);
        length = snprintf(piece, sizeof piece, directive.c_str(), d);
        break;
      }
      case 's': {
        if (wide) refuse(format, "a wide string");
        // A string has no fixed length: formatted once to measure, then into a buffer that fits.
        const char* s = reinterpret_cast<const char*>(value);
        length = snprintf(nullptr, 0, directive.c_str(), s);
        if (length < 0) return {};
        std::string out(static_cast<size_t>(length) + 1, '\0');
        snprintf(out.data(), out.size(), directive.c_str(), s);
        out.pop_back();
        text += out;
        continue;
      }
      default:
        refuse(format, "a conversion other than d i u x X c s f e g");
    }
    if (length < 0 || static_cast<size_t>(length) >= sizeof piece)
      refuse(format, "a number wider than 511 characters");
    text.append(piece, static_cast<size_t>(length));
  }
  return text;
}

int vsnprintfStandIn(char* buffer, size_t size, const char* fmt, const uint64_t* args) {
  const std::string text = format(fmt, args);
  if (size > 0) {
    const size_t n = text.size() < size ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

int vsprintfStandIn(char* buffer, const char* fmt, const uint64_t* args) {
  const std::string text = format(fmt, args);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

}  // namespace

const ArchStandIns archStandIns = {
    cpuTypeArm64,
    cpuSubtypeArm64All,
    "arm64",
    reinterpret_cast<void*>(&vsnprintfStandIn),
    reinterpret_cast<void*>(&vsprintfStandIn),
};

}  // namespace macho
