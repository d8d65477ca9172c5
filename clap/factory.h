// The plug-in factory and the two descriptors it lists: the mono plug-in and the stereo one.
#pragma once

#include <stdint.h>

#include "clap/abi/factory.h"

namespace ratebound {

// The plug-in IDs hosts store in sessions: reverse-DNS on the vendor's domain. Never change.
inline constexpr const char* clapPluginId = "example.kelvaris.ratebound";
inline constexpr const char* clapStereoPluginId = "example.kelvaris.ratebound.stereo";

extern const clap::PluginDescriptor clapDescriptor;        // index 0: one channel
extern const clap::PluginDescriptor clapStereoDescriptor;  // index 1: two channels
extern const clap::PluginFactory clapFactory;

}  // namespace ratebound
