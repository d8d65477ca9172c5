// The edit controller: one heap record answering IEditController and IMidiMapping, with one
// shared reference count. It mirrors the parameter's value; it shares no memory with the processor.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vst3/abi/controller.h"
#include "vst3/interface_object.h"
#include "vst3/module_variant.h"
#include "vst3/parameters.h"

namespace ratebound {

struct controller {
  const vst3::IEditControllerVtbl* vtblIEditController;  // record start: the object's identity
  const vst3::IMidiMappingVtbl* vtblIMidiMapping;
  uint32_t refcount;
  vst3::FUnknown* context;                    // borrowed from initialize, never counted
  double parameters[parameterCount];          // plain values by parameter index
  vst3::IComponentHandler* componentHandler;  // one counted reference, or null
  const ModuleVariant* variant;               // the module's row: the parameter texts
};

extern const vst3::IEditControllerVtbl controllerVtblIEditController;
extern const vst3::IMidiMappingVtbl controllerVtblIMidiMapping;

// Allocates a controller of the module `variant` holding one reference, with every field defined;
// null when out of memory.
controller* controllerCreate(const ModuleVariant& variant = monoModule);

inline vst3::IEditController* controllerAsEditController(controller* c) {
  return interfaceOf<vst3::IEditController>(&c->vtblIEditController);
}
inline vst3::IMidiMapping* controllerAsMidiMapping(controller* c) {
  return interfaceOf<vst3::IMidiMapping>(&c->vtblIMidiMapping);
}

inline controller* controllerFrom(vst3::IEditController* i) {
  return recordOf<controller, offsetof(controller, vtblIEditController)>(i);
}
inline controller* controllerFrom(vst3::IMidiMapping* i) {
  return recordOf<controller, offsetof(controller, vtblIMidiMapping)>(i);
}

}  // namespace ratebound
