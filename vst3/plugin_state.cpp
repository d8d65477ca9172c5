#include <string.h>

#include "vst3/plugin.h"
#include "vst3/plugin_functions.h"

namespace ratebound {

// The state is the maximum rate alone: 4 bytes, a little-endian float, no header.
vst3::tresult pluginGetState(vst3::IComponent* self, vst3::IBStream* stream) {
  if (!stream) return vst3::kResultFalse;
  uint32_t word;
  memcpy(&word, &pluginFrom(self)->parameters[paramIndexMaxRate], 4);
  unsigned char bytes[4] = {
      static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
      static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  // The stream's result code is not trusted; the byte count it reports alone decides.
  int32_t written = 0;
  stream->vtbl->write(stream, bytes, 4, &written);
  return written == 4 ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult pluginSetState(vst3::IComponent* self, vst3::IBStream* stream) {
  if (!stream) return vst3::kResultFalse;
  unsigned char bytes[4] = {0, 0, 0, 0};
  int32_t read = 0;
  stream->vtbl->read(stream, bytes, 4, &read);
  if (read != 4) return vst3::kResultFalse;
  const uint32_t word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  float v;
  memcpy(&v, &word, 4);
  // A NaN has no place in the range and would make every output sample NaN: refused.
  if (v != v) return vst3::kResultFalse;
  const float rate = static_cast<float>(paramLimit(paramIndexMaxRate, v));
  plugin* p = pluginFrom(self);
  p->parameters[paramIndexMaxRate] = rate;
  slewLimSetMaxRate(&p->coeffs, rate);
  return vst3::kResultOk;
}

}  // namespace ratebound
