// A module holding only the entry code, which exports what the entry keeps so that a test can
// look at it after loading the probe from disk like the real module.
#include "vst3/module_paths.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int32_t probeRefs() { return ratebound::refs; }
PROBE_EXPORT const char* probeBindir() { return ratebound::bindir; }
PROBE_EXPORT const char* probeDatadir() { return ratebound::datadir; }
