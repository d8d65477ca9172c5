// An in-memory IBStream through which the host hands the processor's state to the controller.
#pragma once

#include <stdint.h>

#include <vector>

#include "vst3/abi/host.h"
#include "vst3/interface_object.h"

namespace render {

struct StateStream {
  const vst3::IBStreamVtbl* vtbl;  // first member: the object's address is the interface
  std::vector<uint8_t> bytes;
  int64_t position = 0;

  StateStream();
  vst3::IBStream* stream() { return ratebound::interfaceOf<vst3::IBStream>(&vtbl); }
  void rewind() { position = 0; }
};

}  // namespace render
