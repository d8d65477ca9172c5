// The one symbol a host looks up in the module: the factory the Info.plist's AudioComponents
// entry names. Everything else stays hidden.
#pragma once

#include "au/abi/component.h"

// The Info.plist names it without Mach-O's leading underscore.
#define RATEBOUND_AU_FACTORY_NAME "RateboundAUFactory"

extern "C" __attribute__((visibility("default"))) au::AudioComponentPlugInInterface*
RateboundAUFactory(const au::AudioComponentDescription* inDesc);
