// The module's one export: the data record `clap_entry`, which a host reads by name.
#pragma once

#include "clap/abi/base.h"

namespace clap {

// init comes before any other call into the module and may come again before deinit; the two
// never run at the same time as anything else in the module. get_factory may be called from any
// thread at once and answers null for an unknown ID; the module owns what it returns.
struct PluginEntry {
  Version clap_version;
  bool (*init)(const char* plugin_path);  // the module file, or the bundle folder on macOS
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};

static_assert(sizeof(PluginEntry) == abi(40, 24) && alignof(PluginEntry) == abi(8, 4));
static_assert(offsetof(PluginEntry, init) == abi(16, 12) &&
              offsetof(PluginEntry, deinit) == abi(24, 16) &&
              offsetof(PluginEntry, get_factory) == abi(32, 20));

}  // namespace clap
