#include <string.h>

#include "clap/exports.h"
#include "clap/factory.h"

namespace ratebound {

namespace {

// Outstanding inits. The host calls init and deinit one at a time and never together with
// anything else in the module, so a plain integer suffices. The module sets nothing up, so the
// count only decides whether the factory is offered: a host must init first. Unlike the VST3
// exit, a deinit without an outstanding init leaves the count at 0: CLAP requires surviving
// repeated deinits, and a count below 0 would make the next init a nested one that offers nothing.
int32_t inits;

bool entryInit(const char*) {
  ++inits;
  return true;
}

void entryDeinit() {
  if (inits > 0) --inits;
}

const void* entryGetFactory(const char* factoryId) {
  if (inits <= 0 || !factoryId) return nullptr;
  return strcmp(factoryId, clap::kPluginFactoryId) == 0 ? &clapFactory : nullptr;
}

}  // namespace

}  // namespace ratebound

constinit const clap::PluginEntry clap_entry = {
    clap::kVersion,
    ratebound::entryInit,
    ratebound::entryDeinit,
    ratebound::entryGetFactory,
};
