// What the controller tests share: a controller created as the factory creates it and driven only
// through its function tables, and the UTF-16 texts the value-text operations speak.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "vst3/controller.h"

namespace controllertest {

inline constexpr vst3::ParamID kMaxRate = 0x409f3d73;

inline uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// Owns the reference that creation hands out; the test may take and give back more.
struct ControllerHost {
  vst3::IEditController* ec = nullptr;
  const vst3::IEditControllerVtbl* t = nullptr;

  ControllerHost() {
    ratebound::controller* record = ratebound::controllerCreate();
    if (!record) return;
    ec = ratebound::controllerAsEditController(record);
    t = ec->vtbl;
  }
  ~ControllerHost() {
    if (ec) ec->vtbl->release(ec);
  }
  ControllerHost(const ControllerHost&) = delete;
  ControllerHost& operator=(const ControllerHost&) = delete;

  double plain() const { return ratebound::controllerFrom(ec)->parameters[0]; }
};

// The text up to its terminator, as ASCII for messages and comparisons.
inline std::string narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

inline std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace controllertest
