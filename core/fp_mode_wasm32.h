// WebAssembly has no floating-point control register: its arithmetic rounds to nearest and keeps
// denormals, always. Included through core/fp_mode.h. No flush bits, so fpFlushBegin and
// fpFlushEnd never write anything; the limiter gives the native modules' flushed results by doing
// the flush itself (dsp/soft_flush.h).
#pragma once

#include <stdint.h>

namespace ratebound {

using fpControl = uint32_t;

constexpr fpControl fpFlushBits = 0;
constexpr fpControl fpRoundingBits = 0;
constexpr fpControl fpFlagBits = 0;

inline fpControl fpControlRead() { return 0; }
inline void fpControlWrite(fpControl) {}

}  // namespace ratebound
