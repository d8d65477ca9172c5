// The calling thread's floating-point control register set for a scope, through the module's
// own interface (core/fp_mode.h), and the caller's put back when the scope ends.
#pragma once

#include "core/fp_mode.h"

namespace fptest {

class ScopedFpControl {
 public:
  explicit ScopedFpControl(ratebound::fpControl value) : saved_(ratebound::fpControlRead()) {
    ratebound::fpControlWrite(value);
  }
  ~ScopedFpControl() { ratebound::fpControlWrite(saved_); }
  ScopedFpControl(const ScopedFpControl&) = delete;
  ScopedFpControl& operator=(const ScopedFpControl&) = delete;

 private:
  ratebound::fpControl saved_;
};

// The register as it is now, with the flush-to-zero bits set or cleared.
inline ratebound::fpControl withFlushBits(bool on) {
  const ratebound::fpControl now = ratebound::fpControlRead();
  return on ? now | ratebound::fpFlushBits : now & ~ratebound::fpFlushBits;
}

// Whether the flush bits stick when written: not under valgrind, which runs the code without them.
inline bool flushBitsStick() {
  const ratebound::fpControl saved = ratebound::fpControlRead();
  ratebound::fpControlWrite(saved | ratebound::fpFlushBits);
  const bool sticks = (ratebound::fpControlRead() & ratebound::fpFlushBits) == ratebound::fpFlushBits;
  ratebound::fpControlWrite(saved);
  return sticks;
}

}  // namespace fptest
