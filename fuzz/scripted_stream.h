// An IBStream whose every answer comes from the fuzz script: the bytes it holds, the byte count it
// reports (the true one, a lie, or none at all) and the result code it returns. It also records
// how it was called, since the objects must ask for exactly 4 bytes, at most once.
#pragma once

#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_input.h"
#include "vst3/abi/host.h"

namespace fuzz {

struct ScriptedStream {
  enum class Count : uint8_t { truthful, lie, untouched };

  const vst3::IBStreamVtbl* vtbl;  // first member: the object's address is the IBStream
  uint8_t content[12] = {};        // what read delivers, from the start
  int32_t contentSize = 0;
  int32_t capacity = 12;  // how many bytes write accepts
  uint8_t written[12] = {};
  int32_t writtenSize = 0;
  Count count = Count::truthful;
  int32_t reportedCount = 0;  // the count reported when lying
  vst3::tresult result = vst3::kResultOk;
  int reads = 0;
  int writes = 0;
  bool oddCall = false;  // a request for other than 4 bytes, a null buffer, a seek or tell

  ScriptedStream();
  vst3::IBStream* stream() { return reinterpret_cast<vst3::IBStream*>(this); }
  bool honest() const { return count == Count::truthful; }

  // Content, count behaviour and result from the script.
  void script(FuzzInput& in) {
    contentSize = static_cast<int32_t>(in.below(13));
    in.take(content, static_cast<size_t>(contentSize));
    capacity = static_cast<int32_t>(in.below(13));
    const uint8_t mode = in.byte();
    count = mode < 192 ? Count::truthful : mode < 240 ? Count::lie : Count::untouched;
    if (count == Count::lie) {
      const uint8_t pick = in.byte();
      reportedCount = pick < 128 ? static_cast<int32_t>(pick % 8) : in.i32();
    }
    const uint8_t r = in.byte();
    result = r < 200 ? vst3::kResultOk : r < 230 ? vst3::kResultFalse : in.i32();
  }
};

namespace scriptedstream {

inline ScriptedStream* self(vst3::IBStream* s) { return reinterpret_cast<ScriptedStream*>(s); }

inline vst3::tresult queryInterface(vst3::IBStream* s, const char*, void** obj) {
  self(s)->oddCall = true;
  *obj = nullptr;
  return vst3::kNoInterface;
}
inline uint32_t addRef(vst3::IBStream*) { return 1; }
inline uint32_t release(vst3::IBStream*) { return 1; }

inline void report(ScriptedStream& m, int32_t actual, int32_t* counter) {
  if (!counter || m.count == ScriptedStream::Count::untouched) return;
  *counter = m.count == ScriptedStream::Count::truthful ? actual : m.reportedCount;
}

inline vst3::tresult read(vst3::IBStream* s, void* buffer, int32_t numBytes,
                          int32_t* numBytesRead) {
  ScriptedStream& m = *self(s);
  ++m.reads;
  if (numBytes != 4 || !buffer) m.oddCall = true;
  int32_t n = numBytes < m.contentSize ? numBytes : m.contentSize;
  if (n < 0 || !buffer) n = 0;
  if (n) memcpy(buffer, m.content, static_cast<size_t>(n));
  report(m, n, numBytesRead);
  return m.result;
}

inline vst3::tresult write(vst3::IBStream* s, void* buffer, int32_t numBytes,
                           int32_t* numBytesWritten) {
  ScriptedStream& m = *self(s);
  ++m.writes;
  if (numBytes != 4 || !buffer) m.oddCall = true;
  int32_t n = numBytes < m.capacity ? numBytes : m.capacity;
  if (n < 0 || !buffer) n = 0;
  if (n) memcpy(m.written, buffer, static_cast<size_t>(n));
  m.writtenSize = n;
  report(m, n, numBytesWritten);
  return m.result;
}

inline vst3::tresult seek(vst3::IBStream* s, int64_t, int32_t, int64_t*) {
  self(s)->oddCall = true;
  return vst3::kNotImplemented;
}
inline vst3::tresult tell(vst3::IBStream* s, int64_t*) {
  self(s)->oddCall = true;
  return vst3::kNotImplemented;
}

inline constexpr vst3::IBStreamVtbl vtbl = {queryInterface, addRef, release, read,
                                            write,          seek,   tell};

}  // namespace scriptedstream

inline ScriptedStream::ScriptedStream() : vtbl(&scriptedstream::vtbl) {}

}  // namespace fuzz
