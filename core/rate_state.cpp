/*
 * Packs the rate's float bits into bytes by shifts, so the stored order does not depend on the
 * machine's own; 100.0f, 0x42C80000, is stored as 00 00 C8 42.
 */
#include "core/rate_state.h"

#include <string.h>

#include "core/parameters.h"

namespace ratebound {

void rateStateEncode(float rate, unsigned char bytes[rateStateSize]) {
  uint32_t word;
  memcpy(&word, &rate, 4);
  bytes[0] = static_cast<unsigned char>(word);
  bytes[1] = static_cast<unsigned char>(word >> 8);
  bytes[2] = static_cast<unsigned char>(word >> 16);
  bytes[3] = static_cast<unsigned char>(word >> 24);
}

bool rateStateDecode(const unsigned char bytes[rateStateSize], float* rate) {
  const uint32_t word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                        static_cast<uint32_t>(bytes[2]) << 16 |
                        static_cast<uint32_t>(bytes[3]) << 24;
  float v;
  memcpy(&v, &word, 4);
  // Tested before paramLimit, which would return a NaN unchanged; an infinity passes and becomes
  // the nearer end of the range.
  if (v != v) return false;
  *rate = static_cast<float>(paramLimit(paramIndexMaxRate, v));
  return true;
}

}  // namespace ratebound
