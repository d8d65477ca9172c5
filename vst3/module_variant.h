// The two modules built from these sources, ratebound.vst3 (mono) and ratebound-stereo.vst3:
// everything that tells them apart, one row each. The objects keep a pointer to their row.
#pragma once

#include <stdint.h>

#include "vst3/abi/controller.h"
#include "vst3/abi/uid.h"

namespace ratebound {

// One catalogue row per class index: the processor's, then the controller's.
struct ClassEntry {
  const vst3::Uid* cid;
  const char* category;
  const char* name;
  const vst3::char16* nameW;  // the same name as a whole 64-unit field
  uint32_t classFlags;
  const char* subCategories;
};

struct ModuleVariant {
  ClassEntry classes[2];
  // The channels of each audio bus until the host arranges them otherwise; a module of more than
  // one channel also takes a mono arrangement, and runs every arrangement through the core's
  // multichannel run.
  uint32_t channels;
  const vst3::ParameterInfo* parameterInfo;  // parameterCount rows
};

extern const ModuleVariant monoModule;
extern const ModuleVariant stereoModule;

}  // namespace ratebound
