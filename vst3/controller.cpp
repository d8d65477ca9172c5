/*
 * Creates and frees the edit controller and supplies the two function tables a host calls it
 * through. Calls by either table are led back to the same record by controllerFrom, so both
 * interfaces count on one field. The parameter value starts at its default, returns to it on
 * initialize, and is replaced by setComponentState or setParamNormalized. The host's handler is
 * held from setComponentHandler until another replaces it, terminate runs or the last release
 * frees the record.
 */
#include "vst3/controller.h"

#include <stdlib.h>
#include <string.h>

#include "vst3/abi/uid.h"
#include "vst3/controller_functions.h"
#include "vst3/rate_state.h"

namespace ratebound {

namespace {

void controllerSetDefaults(controller* c) {
  for (int32_t i = 0; i < parameterCount; ++i) c->parameters[i] = parameterData[i].def;
}

// Gives back the one reference the controller holds, so no host object outlives its use here.
void controllerDropComponentHandler(controller* c) {
  // The field is emptied before the release, so a call that comes back into the controller
  // meanwhile finds null instead of a handler that may be gone.
  vst3::IComponentHandler* handler = c->componentHandler;
  c->componentHandler = nullptr;
  if (handler) handler->vtbl->release(handler);
}

}  // namespace

controller* controllerCreate(const ModuleVariant& variant) {
  controller* c = static_cast<controller*>(malloc(sizeof(controller)));
  if (!c) return nullptr;
  // Cleared first so that padding and every field are defined whatever the host calls first.
  memset(c, 0, sizeof(controller));
  c->vtblIEditController = &controllerVtblIEditController;
  c->vtblIMidiMapping = &controllerVtblIMidiMapping;
  // This reference is the caller's: factoryCreateInstance passes the pointer on without another
  // addRef.
  c->refcount = 1;
  c->context = nullptr;
  // A host may read the value before the first initialize: it is the default from the start.
  controllerSetDefaults(c);
  c->componentHandler = nullptr;
  // Only the address is kept, so the variant must outlive the controller.
  c->variant = &variant;
  return c;
}

namespace {

vst3::tresult controllerQueryInterface(controller* c, const char* iid, void** obj) {
  void* answer = nullptr;
  // These three IDs give one address whichever interface was asked, so a host can compare FUnknown
  // pointers to recognise the object.
  if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIPluginBase) ||
      vst3::uidEqual(iid, vst3::iidIEditController))
    answer = controllerAsEditController(c);
  else if (vst3::uidEqual(iid, vst3::iidIMidiMapping))
    answer = controllerAsMidiMapping(c);
  *obj = answer;
  if (!answer) return vst3::kNoInterface;
  ++c->refcount;
  return vst3::kResultOk;
}

uint32_t controllerAddRef(controller* c) { return ++c->refcount; }

uint32_t controllerRelease(controller* c) {
  // Kept in a local because the record may be freed before the return. After create and one
  // successful queryInterface the count is 2: the first release returns 1, the second returns 0
  // and frees.
  const uint32_t count = --c->refcount;
  if (count == 0) {
    controllerDropComponentHandler(c);
    free(c);
  }
  return count;
}

vst3::tresult controllerIEditControllerQueryInterface(vst3::IEditController* self, const char* iid,
                                                      void** obj) {
  return controllerQueryInterface(controllerFrom(self), iid, obj);
}
uint32_t controllerIEditControllerAddRef(vst3::IEditController* self) {
  return controllerAddRef(controllerFrom(self));
}
uint32_t controllerIEditControllerRelease(vst3::IEditController* self) {
  return controllerRelease(controllerFrom(self));
}

// Here self points at the record's second member, so controllerFrom steps back over one pointer to
// reach the record.
vst3::tresult controllerIMidiMappingQueryInterface(vst3::IMidiMapping* self, const char* iid,
                                                   void** obj) {
  return controllerQueryInterface(controllerFrom(self), iid, obj);
}
uint32_t controllerIMidiMappingAddRef(vst3::IMidiMapping* self) {
  return controllerAddRef(controllerFrom(self));
}
uint32_t controllerIMidiMappingRelease(vst3::IMidiMapping* self) {
  return controllerRelease(controllerFrom(self));
}

vst3::tresult controllerInitialize(vst3::IEditController* self, vst3::FUnknown* context) {
  controller* c = controllerFrom(self);
  // A context still set means terminate has not run: the call is refused and the current value
  // stays.
  if (c->context) return vst3::kResultFalse;
  c->context = context;
  controllerSetDefaults(c);
  return vst3::kResultOk;
}

vst3::tresult controllerTerminate(vst3::IEditController* self) {
  controller* c = controllerFrom(self);
  // With the context cleared, a later initialize is accepted again. The parameter value is left as
  // it is.
  c->context = nullptr;
  controllerDropComponentHandler(c);
  return vst3::kResultOk;
}

// The processor's state, read and clamped exactly as the processor reads it.
vst3::tresult controllerSetComponentState(vst3::IEditController* self, vst3::IBStream* state) {
  float rate;
  if (!rateStateRead(state, &rate)) return vst3::kResultFalse;
  // Stored as a plain value, not normalized. A failed read has already returned, leaving the old
  // value in place.
  controllerFrom(self)->parameters[paramIndexMaxRate] = rate;
  return vst3::kResultOk;
}

// The controller keeps no state of its own: everything it shows comes from the processor.
vst3::tresult controllerSetState(vst3::IEditController*, vst3::IBStream*) {
  return vst3::kNotImplemented;
}
vst3::tresult controllerGetState(vst3::IEditController*, vst3::IBStream*) {
  return vst3::kNotImplemented;
}

vst3::tresult controllerSetComponentHandler(vst3::IEditController* self,
                                            vst3::IComponentHandler* handler) {
  controller* c = controllerFrom(self);
  // For the handler already held, releasing first could drop its last reference before addRef
  // takes a new one.
  if (handler == c->componentHandler) return vst3::kResultOk;
  controllerDropComponentHandler(c);
  c->componentHandler = handler;
  if (handler) handler->vtbl->addRef(handler);
  return vst3::kResultOk;
}

// No editor of its own: the host builds its generic view from the parameter description.
vst3::IPlugView* controllerCreateView(vst3::IEditController*, vst3::FIDString) { return nullptr; }

vst3::tresult controllerGetMidiControllerAssignment(vst3::IMidiMapping*, int32_t, int16_t,
                                                    vst3::CtrlNumber, vst3::ParamID*) {
  return vst3::kInvalidArgument;
}

}  // namespace

// Entries are matched to slots by position, so their order must stay that of IEditControllerVtbl.
// The eight from controllerGetParameterCount to controllerSetParamNormalized are defined in
// controller_parameters.cpp.
const vst3::IEditControllerVtbl controllerVtblIEditController = {
    controllerIEditControllerQueryInterface,
    controllerIEditControllerAddRef,
    controllerIEditControllerRelease,
    controllerInitialize,
    controllerTerminate,
    controllerSetComponentState,
    controllerSetState,
    controllerGetState,
    controllerGetParameterCount,
    controllerGetParameterInfo,
    controllerGetParamStringByValue,
    controllerGetParamValueByString,
    controllerNormalizedParamToPlain,
    controllerPlainParamToNormalized,
    controllerGetParamNormalized,
    controllerSetParamNormalized,
    controllerSetComponentHandler,
    controllerCreateView,
};

const vst3::IMidiMappingVtbl controllerVtblIMidiMapping = {
    controllerIMidiMappingQueryInterface,
    controllerIMidiMappingAddRef,
    controllerIMidiMappingRelease,
    controllerGetMidiControllerAssignment,
};

}  // namespace ratebound
