#include "vst3/rate_state.h"

#include "core/rate_state.h"

namespace ratebound {

// The stream's result codes are not trusted: the byte count it reports alone decides.

bool rateStateWrite(vst3::IBStream* stream, float rate) {
  if (!stream) return false;
  unsigned char bytes[rateStateSize];
  rateStateEncode(rate, bytes);
  int32_t written = 0;
  stream->vtbl->write(stream, bytes, rateStateSize, &written);
  return written == rateStateSize;
}

bool rateStateRead(vst3::IBStream* stream, float* rate) {
  if (!stream) return false;
  // Zeroed, so a stream that claims 4 bytes but delivers fewer leaves nothing undefined.
  unsigned char bytes[rateStateSize] = {0, 0, 0, 0};
  int32_t read = 0;
  stream->vtbl->read(stream, bytes, rateStateSize, &read);
  if (read != rateStateSize) return false;
  return rateStateDecode(bytes, rate);
}

}  // namespace ratebound
