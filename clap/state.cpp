#include "clap/extensions.h"
#include "clap/instance.h"
#include "core/rate_state.h"

namespace ratebound {

namespace {

// The host's streams may move fewer bytes than asked, so both directions loop over the same
// rule. A call that moves nothing, fails, or claims more than was asked ends the loop: waiting for
// progress could hang the main thread, a count beyond the request cannot be trusted, and a read of
// 0 is the end of the stream, before all bytes have come, so the state is short.
template <typename Stream, typename Buffer, typename Byte>
bool moveAll(const Stream* stream, int64_t (*move)(const Stream*, Buffer*, uint64_t), Byte* bytes,
             int64_t size) {
  if (!move) return false;
  int64_t done = 0;
  while (done < size) {
    const int64_t moved = move(stream, bytes + done, static_cast<uint64_t>(size - done));
    if (moved <= 0 || moved > size - done) return false;
    done += moved;
  }
  return true;
}

bool writeAll(const clap::OStream* stream, const unsigned char* bytes, int64_t size) {
  return stream && moveAll(stream, stream->write, bytes, size);
}

bool readAll(const clap::IStream* stream, unsigned char* bytes, int64_t size) {
  return stream && moveAll(stream, stream->read, bytes, size);
}

bool stateSave(const clap::Plugin* self, const clap::OStream* stream) {
  unsigned char bytes[rateStateSize];
  rateStateEncode(clapReportedRate(instanceOf(self)), bytes);
  return writeAll(stream, bytes, rateStateSize);
}

// The same four bytes as the VST3 module's state; anything after them is left unread. A short or
// bad state changes nothing. The limiter's last output is kept, so the signal continues without
// a jump.
bool stateLoad(const clap::Plugin* self, const clap::IStream* stream) {
  // Zeroed, so that nothing undefined is ever decoded.
  unsigned char bytes[rateStateSize] = {0, 0, 0, 0};
  if (!readAll(stream, bytes, rateStateSize)) return false;
  clapInstance* p = instanceOf(self);
  float rate;
  if (!rateStateDecode(bytes, &rate)) return false;
  const bool changed = rate != clapReportedRate(p);
  clapSetRateFromMain(p, rate);
  // The host shows the new value without recording it as automation.
  if (changed && p->hostParams) p->hostParams->rescan(p->host, clap::kParamRescanValues);
  return true;
}

}  // namespace

const clap::PluginState clapState = {stateSave, stateLoad};

}  // namespace ratebound
