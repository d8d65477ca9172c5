// The "clap.params" extension of the plug-in, and the host's table of the same name.
#pragma once

#include "clap/abi/base.h"
#include "clap/abi/events.h"

namespace clap {

inline constexpr const char* kExtParams = "clap.params";

// Parameter info flags.
inline constexpr uint32_t kParamIsStepped = 1;
inline constexpr uint32_t kParamIsPeriodic = 2;
inline constexpr uint32_t kParamIsHidden = 4;
inline constexpr uint32_t kParamIsReadonly = 8;
inline constexpr uint32_t kParamIsBypass = 16;
inline constexpr uint32_t kParamIsAutomatable = 32;
inline constexpr uint32_t kParamIsAutomatablePerNoteId = 64;
inline constexpr uint32_t kParamIsAutomatablePerKey = 128;
inline constexpr uint32_t kParamIsAutomatablePerChannel = 256;
inline constexpr uint32_t kParamIsAutomatablePerPort = 512;
inline constexpr uint32_t kParamIsModulatable = 1024;
inline constexpr uint32_t kParamIsModulatablePerNoteId = 2048;
inline constexpr uint32_t kParamIsModulatablePerKey = 4096;
inline constexpr uint32_t kParamIsModulatablePerChannel = 8192;
inline constexpr uint32_t kParamIsModulatablePerPort = 16384;
inline constexpr uint32_t kParamRequiresProcess = 32768;
inline constexpr uint32_t kParamIsEnum = 65536;

// One parameter as get_info fills it in. The ID is stored in sessions and automation; min, max
// and default are plain values.
struct ParamInfo {
  Id id;
  uint32_t flags;
  void* cookie;  // echoed by the host in events, or null
  char name[kNameSize];
  char module[kPathSize];  // "/"-separated group path, or ""
  double min_value;
  double max_value;
  double default_value;
};

struct Plugin;

// Main thread, except flush, which runs on the audio thread while active. Values are plain;
// texts are null-terminated UTF-8 within the capacity given. flush is never concurrent with
// process and carries the parameter events of a time without audio.
struct PluginParams {
  uint32_t (*count)(const Plugin* plugin);
  bool (*get_info)(const Plugin* plugin, uint32_t param_index, ParamInfo* param_info);
  bool (*get_value)(const Plugin* plugin, Id param_id, double* out_value);
  bool (*value_to_text)(const Plugin* plugin, Id param_id, double value, char* out_buffer,
                        uint32_t out_buffer_capacity);
  bool (*text_to_value)(const Plugin* plugin, Id param_id, const char* param_value_text,
                        double* out_value);
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// What rescan asks the host to read again.
inline constexpr uint32_t kParamRescanValues = 1;
inline constexpr uint32_t kParamRescanText = 2;
inline constexpr uint32_t kParamRescanInfo = 4;
inline constexpr uint32_t kParamRescanAll = 8;  // only while inactive

inline constexpr uint32_t kParamClearAll = 1;
inline constexpr uint32_t kParamClearAutomations = 2;
inline constexpr uint32_t kParamClearModulations = 4;

struct Host;

// The host's side. rescan and clear on the main thread; request_flush from any thread but the
// audio thread.
struct HostParams {
  void (*rescan)(const Host* host, uint32_t flags);
  void (*clear)(const Host* host, Id param_id, uint32_t flags);
  void (*request_flush)(const Host* host);
};

static_assert(sizeof(ParamInfo) == 1320 && alignof(ParamInfo) == 8);
static_assert(offsetof(ParamInfo, flags) == 4 && offsetof(ParamInfo, cookie) == 8 &&
              offsetof(ParamInfo, name) == abi(16, 12) &&
              offsetof(ParamInfo, module) == abi(272, 268) &&
              offsetof(ParamInfo, min_value) == 1296 && offsetof(ParamInfo, max_value) == 1304 &&
              offsetof(ParamInfo, default_value) == 1312);
static_assert(sizeof(PluginParams) == abi(48, 24) &&
              offsetof(PluginParams, get_info) == abi(8, 4) &&
              offsetof(PluginParams, get_value) == abi(16, 8) &&
              offsetof(PluginParams, value_to_text) == abi(24, 12) &&
              offsetof(PluginParams, text_to_value) == abi(32, 16) &&
              offsetof(PluginParams, flush) == abi(40, 20));
static_assert(sizeof(HostParams) == abi(24, 12) && offsetof(HostParams, clear) == abi(8, 4) &&
              offsetof(HostParams, request_flush) == abi(16, 8));

}  // namespace clap
