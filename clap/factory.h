// The plug-in factory and the one descriptor it lists.
#pragma once

#include "clap/abi/factory.h"

namespace ratebound {

// The plug-in ID hosts store in sessions: reverse-DNS on the vendor's domain. Never changes.
inline constexpr const char* clapPluginId = "example.kelvaris.ratebound";

extern const clap::PluginDescriptor clapDescriptor;
extern const clap::PluginFactory clapFactory;

}  // namespace ratebound
