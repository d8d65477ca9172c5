// The arm64 slice. Apple's arm64 convention differs from AAPCS64 in variadic calls: every variadic
// argument goes on the stack in its own 8-byte slot, and va_list is a plain pointer to the next
// slot (AAPCS64's is a 32-byte record over saved registers). glibc's vsnprintf would read Apple's
// pointer as that record, so the formatting stand-ins here walk the slots
// (tests/loaders/slot_format.h), for the conversions our modules use, and stop the test at any other.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/stand_ins.h"
#include "tests/loaders/slot_format.h"

namespace macho {

namespace {

const loaders::SlotFormatting slots = {"arm64 formatting stand-in", true};

std::string format(const char* fmt, const uint64_t* args) {
  return loaders::formatSlots(slots, fmt, args);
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
