#include "clap/factory.h"

#include <string.h>

#include "clap/abi/plugin.h"
#include "clap/instance.h"
#include "core/product.h"

// The version is the project's, from CMakeLists.txt (clap/CMakeLists.txt passes it in).
#ifndef RATEBOUND_CLAP_VERSION
#error "RATEBOUND_CLAP_VERSION comes from the build: the project's version"
#endif

namespace ratebound {

namespace {

// "filter": the limiter smooths what moves faster than the rate, as a filter does; none of the
// other standard sub-categories describes it ("limiter" is a level limiter).
constinit const char* const features[] = {
    clap::kFeatureAudioEffect,
    clap::kFeatureMono,
    clap::kFeatureFilter,
    nullptr,
};
constinit const char* const stereoFeatures[] = {
    clap::kFeatureAudioEffect,
    clap::kFeatureStereo,
    clap::kFeatureFilter,
    nullptr,
};

// What the factory lists, in its order: each plug-in with the channels its instances limit.
struct Listed {
  const clap::PluginDescriptor* descriptor;
  uint32_t channels;
};
constinit const Listed listed[] = {{&clapDescriptor, 1}, {&clapStereoDescriptor, 2}};
constexpr uint32_t listedCount = sizeof listed / sizeof listed[0];

uint32_t factoryGetPluginCount(const clap::PluginFactory*) { return listedCount; }

const clap::PluginDescriptor* factoryGetPluginDescriptor(const clap::PluginFactory*,
                                                          uint32_t index) {
  return index < listedCount ? listed[index].descriptor : nullptr;
}

// The host is only kept here, not called: that may start in init. A host whose version no 1.x
// plug-in may work with gets no instance.
const clap::Plugin* factoryCreatePlugin(const clap::PluginFactory*, const clap::Host* host,
                                        const char* pluginId) {
  if (!host || host->clap_version.major < 1) return nullptr;
  if (!pluginId) return nullptr;
  for (const Listed& l : listed) {
    if (strcmp(pluginId, l.descriptor->id) != 0) continue;
    clapInstance* p = clapInstanceCreate(host, l.descriptor, l.channels);
    return p ? &p->plugin : nullptr;
  }
  return nullptr;
}

}  // namespace

constinit const clap::PluginDescriptor clapDescriptor = {
    clap::kVersion,
    clapPluginId,
    RATEBOUND_PRODUCT_NAME,
    RATEBOUND_VENDOR_NAME,
    RATEBOUND_VENDOR_URL,
    "",
    "",
    RATEBOUND_CLAP_VERSION,
    "Mono slew-rate limiter: the output follows the input, moving by at most the maximum rate "
    "in units per second",
    features,
};

constinit const clap::PluginDescriptor clapStereoDescriptor = {
    clap::kVersion,
    clapStereoPluginId,
    RATEBOUND_STEREO_PRODUCT_NAME,
    RATEBOUND_VENDOR_NAME,
    RATEBOUND_VENDOR_URL,
    "",
    "",
    RATEBOUND_CLAP_VERSION,
    "Stereo slew-rate limiter: each channel follows its input, moving by at most the maximum "
    "rate in units per second, with one rate for both",
    stereoFeatures,
};

constinit const clap::PluginFactory clapFactory = {
    factoryGetPluginCount,
    factoryGetPluginDescriptor,
    factoryCreatePlugin,
};

}  // namespace ratebound
