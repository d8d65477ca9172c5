// The plug-in instance and the host record it is created with.
#pragma once

#include "clap/abi/base.h"
#include "clap/abi/factory.h"

namespace clap {

struct Process;

// Results of process. Every value but kProcessError means success.
inline constexpr int32_t kProcessError = 0;  // the host discards the output
inline constexpr int32_t kProcessContinue = 1;
inline constexpr int32_t kProcessContinueIfNotQuiet = 2;  // may stop once output and input are quiet
inline constexpr int32_t kProcessTail = 3;                // ask the plug-in's tail extension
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

static_assert(sizeof(Plugin) == 96 && alignof(Plugin) == 8);
static_assert(offsetof(Plugin, plugin_data) == 8 && offsetof(Plugin, init) == 16 &&
              offsetof(Plugin, destroy) == 24 && offsetof(Plugin, activate) == 32 &&
              offsetof(Plugin, deactivate) == 40 && offsetof(Plugin, start_processing) == 48 &&
              offsetof(Plugin, stop_processing) == 56 && offsetof(Plugin, reset) == 64 &&
              offsetof(Plugin, process) == 72 && offsetof(Plugin, get_extension) == 80 &&
              offsetof(Plugin, on_main_thread) == 88);
static_assert(sizeof(Host) == 88 && alignof(Host) == 8);
static_assert(offsetof(Host, host_data) == 16 && offsetof(Host, name) == 24 &&
              offsetof(Host, vendor) == 32 && offsetof(Host, url) == 40 &&
              offsetof(Host, version) == 48 && offsetof(Host, get_extension) == 56 &&
              offsetof(Host, request_restart) == 64 && offsetof(Host, request_process) == 72 &&
              offsetof(Host, request_callback) == 80);

}  // namespace clap
