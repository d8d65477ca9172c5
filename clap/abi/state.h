// The "clap.state" extension and the host's byte streams it reads and writes.
#pragma once

#include "clap/abi/base.h"

namespace clap {

inline constexpr const char* kExtState = "clap.state";

// A stream may move fewer bytes than asked: callers loop. read returns the bytes read, 0 at the
// end of the stream, -1 on error; write the bytes written, -1 on error.
struct IStream {
  void* ctx;
  int64_t (*read)(const IStream* stream, void* buffer, uint64_t size);
};

struct OStream {
  void* ctx;
  int64_t (*write)(const OStream* stream, const void* buffer, uint64_t size);
};

struct Plugin;

// Main thread. save writes the whole state; load returns true only with a complete one.
struct PluginState {
  bool (*save)(const Plugin* plugin, const OStream* stream);
  bool (*load)(const Plugin* plugin, const IStream* stream);
};

static_assert(sizeof(IStream) == abi(16, 8) && offsetof(IStream, read) == abi(8, 4));
static_assert(sizeof(OStream) == abi(16, 8) && offsetof(OStream, write) == abi(8, 4));
static_assert(sizeof(PluginState) == abi(16, 8) && offsetof(PluginState, load) == abi(8, 4));

}  // namespace clap
