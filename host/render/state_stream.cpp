/*
 * Fills the stream's function table with functions that recover the StateStream from the interface
 * pointer and work on its bytes. Reads and writes share one position, so data just written can be
 * read back only after rewind() or a seek. The table is filled by position, so its entries have to
 * keep the order of IBStreamVtbl.
 */
#include "host/render/state_stream.h"

#include <string.h>

#include "vst3/abi/uid.h"

namespace render {

namespace {

StateStream* streamOf(vst3::IBStream* self) { return ratebound::recordOf<StateStream, 0>(self); }

// Serves both counting entries of the table: the count stays 1 and nothing is freed, so the owner
// has to outlive every use of the pointer.
uint32_t stateStreamCount(vst3::IBStream*) { return 1; }  // lives on the host's stack

const vst3::IBStreamVtbl stateStreamVtbl = {
    [](vst3::IBStream* self, const char* iid, void** obj) {
      if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIBStream)) {
        *obj = self;
        return vst3::kResultOk;
      }
      *obj = nullptr;
      return vst3::kNoInterface;
    },
    stateStreamCount,
    stateStreamCount,
    [](vst3::IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
      StateStream* s = streamOf(self);
      const int64_t available = static_cast<int64_t>(s->bytes.size()) - s->position;
      // A short read still answers kResultOk, and only numBytesRead tells. With 10 bytes, position
      // 8 and a request for 4, it copies 2. A position past the end makes available negative and
      // reads 0.
      const int32_t count = numBytes <= 0 || available <= 0
                                ? 0
                                : static_cast<int32_t>(available < numBytes ? available : numBytes);
      if (count > 0) memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(count));
      s->position += count;
      if (numBytesRead != nullptr) *numBytesRead = count;
      return vst3::kResultOk;
    },
    [](vst3::IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
      StateStream* s = streamOf(self);
      const int32_t count = numBytes > 0 ? numBytes : 0;
      // Grows only when the write reaches past the end; otherwise bytes are overwritten in place.
      // After a seek beyond the end, resize fills the gap with zeros: size 4, position 6 and 2
      // bytes give size 8 with bytes 4 and 5 zero.
      if (s->bytes.size() < static_cast<size_t>(s->position + count))
        s->bytes.resize(s->position + count);
      if (count > 0) memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(count));
      s->position += count;
      if (numBytesWritten != nullptr) *numBytesWritten = count;
      return vst3::kResultOk;
    },
    [](vst3::IBStream* self, int64_t pos, int32_t mode, int64_t* result) {
      StateStream* s = streamOf(self);
      // An unknown mode gives -1, which the check below rejects together with targets before the
      // start. Targets past the end are accepted, and a refused seek leaves the position alone.
      const int64_t base = mode == vst3::kIBSeekSet   ? 0
                           : mode == vst3::kIBSeekCur ? s->position
                           : mode == vst3::kIBSeekEnd ? static_cast<int64_t>(s->bytes.size())
                                                      : -1;
      if (base < 0 || base + pos < 0) return vst3::kInvalidArgument;
      s->position = base + pos;
      if (result != nullptr) *result = s->position;
      return vst3::kResultOk;
    },
    [](vst3::IBStream* self, int64_t* pos) {
      if (pos == nullptr) return vst3::kInvalidArgument;
      *pos = streamOf(self)->position;
      return vst3::kResultOk;
    },
};

}  // namespace

StateStream::StateStream() : vtbl(&stateStreamVtbl) {}

}  // namespace render
