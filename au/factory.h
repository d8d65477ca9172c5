// A new instance's record, whose first member is the plug-in interface the host calls through.
#pragma once

#include "au/abi/component.h"

namespace ratebound {

// Null when out of memory. Open builds the rest; Close (or a failed Open) frees it.
au::AudioComponentPlugInInterface* auCreateInstance();

}  // namespace ratebound
