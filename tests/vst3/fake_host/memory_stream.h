// An in-memory IBStream as a host would pass for state, with a byte limit to make short reads
// and writes, and a switch that makes every call report failure.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/host.h"

namespace fakehost {

struct MemoryStream {
  const vst3::IBStreamVtbl* vtbl;  // first member: the address of the object is the IBStream
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t limit = SIZE_MAX;  // at most this many bytes are transferred per read or write
  vst3::tresult result = vst3::kResultOk;  // what read and write return, whatever they did
  int reads = 0;
  int writes = 0;

  MemoryStream();
  explicit MemoryStream(std::vector<uint8_t> content);
  vst3::IBStream* stream() { return reinterpret_cast<vst3::IBStream*>(this); }
};

// The four state bytes of a float, little-endian as the state format stores them.
std::vector<uint8_t> floatBytes(float value);

}  // namespace fakehost
