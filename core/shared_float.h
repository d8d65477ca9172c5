// A float that the main thread and the audio thread both touch, kept as its bits: relaxed atomic
// loads and stores, which are plain loads and stores on every target, with no lock and no library
// call. Each format's instance keeps its rates this way.
#pragma once

#include <stdint.h>
#include <string.h>

namespace ratebound {

inline void storeSharedFloat(uint32_t* slot, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  __atomic_store_n(slot, bits, __ATOMIC_RELAXED);
}

inline float loadSharedFloat(const uint32_t* slot) {
  const uint32_t bits = __atomic_load_n(slot, __ATOMIC_RELAXED);
  float value;
  memcpy(&value, &bits, 4);
  return value;
}

}  // namespace ratebound
