// The plug-in factory: the catalogue of plug-ins in the module and how to create one.
#pragma once

#include "clap/abi/base.h"

namespace clap {

inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

// What a host lists and stores about a plug-in. id and name are mandatory; the other texts may be
// null or "". features is a null-terminated array of keywords. All of it lives as long as the
// module.
struct PluginDescriptor {
  Version clap_version;
  const char* id;  // reverse-DNS, stored in sessions: never changes
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;
};

struct Host;
struct Plugin;

// Every entry may be called from any thread. create_plugin must not call the host; the instance
// it returns is released only by its own destroy.
struct PluginFactory {
  uint32_t (*get_plugin_count)(const PluginFactory* self);
  const PluginDescriptor* (*get_plugin_descriptor)(const PluginFactory* self, uint32_t index);
  const Plugin* (*create_plugin)(const PluginFactory* self, const Host* host,
                                 const char* plugin_id);
};

// Standard feature keywords.
inline constexpr const char* kFeatureAudioEffect = "audio-effect";
inline constexpr const char* kFeatureMono = "mono";
inline constexpr const char* kFeatureStereo = "stereo";
inline constexpr const char* kFeatureFilter = "filter";

static_assert(sizeof(PluginDescriptor) == abi(88, 48) && alignof(PluginDescriptor) == abi(8, 4));
static_assert(offsetof(PluginDescriptor, id) == abi(16, 12) &&
              offsetof(PluginDescriptor, name) == abi(24, 16) &&
              offsetof(PluginDescriptor, vendor) == abi(32, 20) &&
              offsetof(PluginDescriptor, url) == abi(40, 24) &&
              offsetof(PluginDescriptor, manual_url) == abi(48, 28) &&
              offsetof(PluginDescriptor, support_url) == abi(56, 32) &&
              offsetof(PluginDescriptor, version) == abi(64, 36) &&
              offsetof(PluginDescriptor, description) == abi(72, 40) &&
              offsetof(PluginDescriptor, features) == abi(80, 44));
static_assert(sizeof(PluginFactory) == abi(24, 12) && alignof(PluginFactory) == abi(8, 4));
static_assert(offsetof(PluginFactory, get_plugin_descriptor) == abi(8, 4) &&
              offsetof(PluginFactory, create_plugin) == abi(16, 8));

}  // namespace clap
