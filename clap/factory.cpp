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

uint32_t factoryGetPluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* factoryGetPluginDescriptor(const clap::PluginFactory*,
                                                          uint32_t index) {
  return index == 0 ? &clapDescriptor : nullptr;
}

// The host is only kept here, not called: that may start in init. A host whose version no 1.x
// plug-in may work with gets no instance.
const clap::Plugin* factoryCreatePlugin(const clap::PluginFactory*, const clap::Host* host,
                                        const char* pluginId) {
  if (!host || host->clap_version.major < 1) return nullptr;
  if (!pluginId || strcmp(pluginId, clapPluginId) != 0) return nullptr;
  clapInstance* p = clapInstanceCreate(host);
  return p ? &p->plugin : nullptr;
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

constinit const clap::PluginFactory clapFactory = {
    factoryGetPluginCount,
    factoryGetPluginDescriptor,
    factoryCreatePlugin,
};

}  // namespace ratebound
