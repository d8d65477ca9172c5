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

static_assert(sizeof(PluginDescriptor) == 88 && alignof(PluginDescriptor) == 8);
static_assert(offsetof(PluginDescriptor, id) == 16 && offsetof(PluginDescriptor, name) == 24 &&
              offsetof(PluginDescriptor, vendor) == 32 && offsetof(PluginDescriptor, url) == 40 &&
              offsetof(PluginDescriptor, manual_url) == 48 &&
              offsetof(PluginDescriptor, support_url) == 56 &&
              offsetof(PluginDescriptor, version) == 64 &&
              offsetof(PluginDescriptor, description) == 72 &&
              offsetof(PluginDescriptor, features) == 80);
static_assert(sizeof(PluginFactory) == 24 && alignof(PluginFactory) == 8);
static_assert(offsetof(PluginFactory, get_plugin_descriptor) == 8 &&
              offsetof(PluginFactory, create_plugin) == 16);

}  // namespace clap
