#include "vst3/exports.h"
#include "vst3/factory.h"

// The same static factory whether or not the entry has run; it is never counted.
vst3::IPluginFactory3* GetPluginFactory() { return &ratebound::factory; }
