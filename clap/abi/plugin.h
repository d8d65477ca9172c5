// The plug-in instance and the host record it is created with.
#pragma once

#include "clap/abi/base.h"
#include "clap/abi/factory.h"

namespace clap {

struct Process;

// Results of process. Every value but kProcessError means success.
inline constexpr int32_t kProcessError = 0;  // the host discards the output
inline constexpr int32_t kProcessContinue = 1;
inline constexpr int32_t kProcessContinueIfNotQuiet =
    2;                                      // may stop once output and input are quiet
inline constexpr int32_t kProcessTail = 3;  // ask the plug-in's tail extension
inline constexpr int32_t kProcessSleep = 4;

// One instance. States: created, init, then inactive <-> active (activate, deactivate) <->
// processing (start_processing, stop_processing). init, destroy, activate, deactivate and
// on_main_thread run on the main thread; start/stop_processing, reset and process on the audio
// thread while active; get_extension on any thread, never before init.
struct Plugin {
  const PluginDescriptor* desc;
  void* plugin_data;  // the plug-in's own; the host never reads it
  bool (*init)(const Plugin* self);
  void (*destroy)(const Plugin* self);  // only while inactive
  bool (*activate)(const Plugin* self, double sample_rate, uint32_t min_frames_count,
                   uint32_t max_frames_count);
  void (*deactivate)(const Plugin* self);
  bool (*start_processing)(const Plugin* self);
  void (*stop_processing)(const Plugin* self);
  void (*reset)(const Plugin* self);  // clears the signal state; parameter values stay
  int32_t (*process)(const Plugin* self, const Process* process);  // valid only during the call
  const void* (*get_extension)(const Plugin* self, const char* id);
  void (*on_main_thread)(const Plugin* self);
};

// The host as a plug-in sees it; kept by the plug-in until destroy. name and version are
// mandatory, vendor and url may be null. get_extension may answer null for anything.
struct Host {
  Version clap_version;
  void* host_data;  // the host's own; never touched by the plug-in
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const Host* self, const char* extension_id);
  void (*request_restart)(const Host* self);
  void (*request_process)(const Host* self);
  void (*request_callback)(const Host* self);
};

static_assert(sizeof(Plugin) == abi(96, 48) && alignof(Plugin) == abi(8, 4));
static_assert(offsetof(Plugin, plugin_data) == abi(8, 4) && offsetof(Plugin, init) == abi(16, 8) &&
              offsetof(Plugin, destroy) == abi(24, 12) &&
              offsetof(Plugin, activate) == abi(32, 16) &&
              offsetof(Plugin, deactivate) == abi(40, 20) &&
              offsetof(Plugin, start_processing) == abi(48, 24) &&
              offsetof(Plugin, stop_processing) == abi(56, 28) &&
              offsetof(Plugin, reset) == abi(64, 32) && offsetof(Plugin, process) == abi(72, 36) &&
              offsetof(Plugin, get_extension) == abi(80, 40) &&
              offsetof(Plugin, on_main_thread) == abi(88, 44));
static_assert(sizeof(Host) == abi(88, 48) && alignof(Host) == abi(8, 4));
static_assert(offsetof(Host, host_data) == abi(16, 12) && offsetof(Host, name) == abi(24, 16) &&
              offsetof(Host, vendor) == abi(32, 20) && offsetof(Host, url) == abi(40, 24) &&
              offsetof(Host, version) == abi(48, 28) &&
              offsetof(Host, get_extension) == abi(56, 32) &&
              offsetof(Host, request_restart) == abi(64, 36) &&
              offsetof(Host, request_process) == abi(72, 40) &&
              offsetof(Host, request_callback) == abi(80, 44));

}  // namespace clap
