#include "vst3/rate_state.h"

#include <stdint.h>
#include <string.h>

#include "vst3/parameters.h"

namespace ratebound {

// The stream's result codes are not trusted: the byte count it reports alone decides.

bool rateStateWrite(vst3::IBStream* stream, float rate) {
  if (!stream) return false;
  uint32_t word;
  memcpy(&word, &rate, 4);
  unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                            static_cast<unsigned char>(word >> 16),
                            static_cast<unsigned char>(word >> 24)};
  int32_t written = 0;
  stream->vtbl->write(stream, bytes, 4, &written);
  return written == 4;
}

bool rateStateRead(vst3::IBStream* stream, float* rate) {
  if (!stream) return false;
  // Zeroed, so a stream that claims 4 bytes but delivers fewer leaves nothing undefined.
  unsigned char bytes[4] = {0, 0, 0, 0};
  int32_t read = 0;
  stream->vtbl->read(stream, bytes, 4, &read);
  if (read != 4) return false;
  const uint32_t word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                        static_cast<uint32_t>(bytes[2]) << 16 |
                        static_cast<uint32_t>(bytes[3]) << 24;
  float v;
  memcpy(&v, &word, 4);
  // A NaN has no place in the range; stored, it would make every output sample NaN.
  if (v != v) return false;
  *rate = static_cast<float>(paramLimit(paramIndexMaxRate, v));
  return true;
}

}  // namespace ratebound
