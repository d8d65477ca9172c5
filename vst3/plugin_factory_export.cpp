#include "vst3/exports.h"
#include "vst3/factory.h"

// Each module hands out its own one of the two factory records (factory.h), the build's choice:
// bundle/CMakeLists.txt names stereoFactory for ratebound-stereo.vst3.
#ifndef RATEBOUND_MODULE_FACTORY
#define RATEBOUND_MODULE_FACTORY factory
#endif

// The same static factory whether or not the entry has run; it is never counted.
vst3::IPluginFactory3* GetPluginFactory() { return &ratebound::RATEBOUND_MODULE_FACTORY; }
