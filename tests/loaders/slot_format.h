// printf's formatting for conventions whose va_list is a plain pointer to 8-byte argument slots
// (Apple's arm64 and Windows ARM64, where floating-point arguments sit in those slots too): this
// system's vsnprintf would read such a pointer as AAPCS64's register-save record. Used by the test
// loaders' stand-ins (tests/loaders/macho/, tests/loaders/pe/).
#pragma once

#include <stdint.h>

#include <string>

namespace loaders {

struct SlotFormatting {
  const char* standIn;  // named in the message that stops the test at an unread conversion
  bool longIs64Bits;    // LP64 (Apple) or LLP64 (Windows, where %ld is 32 bits wide)
};

// Formats as C's printf does, taking each argument from the next slot. Supported: %%, and
// d i u x X c s f e g with flags, a width and a precision written as digits, and the length
// modifiers l, ll and z. Anything else stops the test with a message on stderr.
std::string formatSlots(const SlotFormatting& how, const char* format, const uint64_t* slot);

}  // namespace loaders
