// The "clap.audio-ports" extension: the ports a host connects. Without it a plug-in has none.
#pragma once

#include "clap/abi/base.h"

namespace clap {

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";

inline constexpr uint32_t kAudioPortIsMain = 1;
inline constexpr uint32_t kAudioPortSupports64Bits = 2;
inline constexpr uint32_t kAudioPortPrefers64Bits = 4;
inline constexpr uint32_t kAudioPortRequiresCommonSampleSize = 8;

inline constexpr const char* kPortMono = "mono";
inline constexpr const char* kPortStereo = "stereo";

// One port as get fills it in. port_type points at static storage; in_place_pair is the ID of
// the opposite port that may share the buffer, or kInvalidId.
struct AudioPortInfo {
  Id id;
  char name[kNameSize];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  Id in_place_pair;
};

struct Plugin;

// Main thread, and only while the plug-in is inactive.
struct PluginAudioPorts {
  uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, uint32_t index, bool is_input, AudioPortInfo* info);
};

static_assert(sizeof(AudioPortInfo) == abi(288, 276) && alignof(AudioPortInfo) == abi(8, 4));
static_assert(offsetof(AudioPortInfo, name) == 4 && offsetof(AudioPortInfo, flags) == 260 &&
              offsetof(AudioPortInfo, channel_count) == 264 &&
              offsetof(AudioPortInfo, port_type) == abi(272, 268) &&
              offsetof(AudioPortInfo, in_place_pair) == abi(280, 272));
static_assert(sizeof(PluginAudioPorts) == abi(16, 8) &&
              offsetof(PluginAudioPorts, get) == abi(8, 4));

}  // namespace clap
