/*
 * Serves IBStream calls from a byte vector and one position shared by reading, writing and
 * seeking. After a write the position stands behind the new bytes, so a test must set it back
 * before the same stream is read.
 */
#include "tests/vst3/fake_host/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace fakehost {

namespace {

MemoryStream* self(vst3::IBStream* s) { return reinterpret_cast<MemoryStream*>(s); }

vst3::tresult queryInterface(vst3::IBStream*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
// Constant counts: references do not control the lifetime, the owner of the object does.
uint32_t addRef(vst3::IBStream*) { return 1; }
uint32_t release(vst3::IBStream*) { return 1; }

vst3::tresult read(vst3::IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
  MemoryStream& m = *self(s);
  ++m.reads;
  size_t n = numBytes > 0 ? static_cast<size_t>(numBytes) : 0;
  // A seek may leave the position past the end; capping it at the size keeps the unsigned
  // subtraction from wrapping. With 4 bytes, position 1 and limit 2, a request for 4 transfers
  // min(4, 2, 3) = 2.
  n = std::min({n, m.limit, m.bytes.size() - std::min(m.position, m.bytes.size())});
  if (n) std::memcpy(buffer, m.bytes.data() + m.position, n);
  m.position += n;
  if (numBytesRead) *numBytesRead = static_cast<int32_t>(n);
  return m.result;
}

vst3::tresult write(vst3::IBStream* s, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
  MemoryStream& m = *self(s);
  ++m.writes;
  size_t n = numBytes > 0 ? static_cast<size_t>(numBytes) : 0;
  n = std::min(n, m.limit);
  // Grows but never shrinks: 4 bytes written at position 2 of a 4-byte stream make it 6 long. A
  // gap left by seeking past the end is filled with zeros.
  if (m.bytes.size() < m.position + n) m.bytes.resize(m.position + n);
  if (n) std::memcpy(m.bytes.data() + m.position, buffer, n);
  m.position += n;
  if (numBytesWritten) *numBytesWritten = static_cast<int32_t>(n);
  return m.result;
}

vst3::tresult seek(vst3::IBStream* s, int64_t pos, int32_t mode, int64_t* result) {
  MemoryStream& m = *self(s);
  const int64_t base = mode == vst3::kIBSeekCur   ? static_cast<int64_t>(m.position)
                       : mode == vst3::kIBSeekEnd ? static_cast<int64_t>(m.bytes.size())
                                                  : 0;
  // A refused seek leaves the position as it was.
  if (base + pos < 0) return vst3::kInvalidArgument;
  m.position = static_cast<size_t>(base + pos);
  if (result) *result = static_cast<int64_t>(m.position);
  return vst3::kResultOk;
}

vst3::tresult tell(vst3::IBStream* s, int64_t* pos) {
  if (pos) *pos = static_cast<int64_t>(self(s)->position);
  return vst3::kResultOk;
}

const vst3::IBStreamVtbl memoryStreamVtbl = {queryInterface, addRef, release, read,
                                             write,          seek,   tell};

}  // namespace

MemoryStream::MemoryStream() : vtbl(&memoryStreamVtbl) {}
MemoryStream::MemoryStream(std::vector<uint8_t> content)
    : vtbl(&memoryStreamVtbl), bytes(std::move(content)) {}

// For example, 1.0f gives 00 00 80 3F.
std::vector<uint8_t> floatBytes(float value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);  // x86-64 is little-endian, as the state format is
  return {b, b + 4};
}

}  // namespace fakehost
