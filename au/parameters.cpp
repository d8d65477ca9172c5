#include <math.h>
#include <string.h>

#include "au/unit.h"
#include "core/parameter_text.h"
#include "core/parameters.h"
#include "core/value_text.h"

namespace ratebound {

namespace {

// The one parameter lives on Global element 0; the scope is tested before the element, as the
// validator expects of the errors.
au::OSStatus checkAddress(uint32_t id, uint32_t scope, uint32_t element) {
  if (scope != au::kScopeGlobal) return au::kErrInvalidScope;
  if (element != 0) return au::kErrInvalidElement;
  if (paramIndexById(id) != paramIndexMaxRate) return au::kErrInvalidParameter;
  return au::noErr;
}

// A value within the range keeps its bits (hosts and the validator read back exactly what they
// set); others are held within the range.
float heldRate(float value) {
  float rate = value;
  rateFromPlain(value, &rate);
  return rate;
}

}  // namespace

au::OSStatus auGetParameter(void* self, uint32_t id, uint32_t scope, uint32_t element,
                            float* outValue) {
  if (!outValue) return au::kAudio_ParamError;
  const au::OSStatus status = checkAddress(id, scope, element);
  if (status != au::noErr) return status;
  *outValue = loadSharedFloat(&unitOf(self)->rate);
  return au::noErr;
}

// Applied at once, whatever the offset: a change at a sample comes through ScheduleParameters.
au::OSStatus auSetParameter(void* self, uint32_t id, uint32_t scope, uint32_t element,
                            float value, uint32_t) {
  const au::OSStatus status = checkAddress(id, scope, element);
  if (status != au::noErr) return status;
  if (!isfinite(value)) return au::kErrInvalidParameterValue;
  storeSharedFloat(&unitOf(self)->rate, heldRate(value));
  return au::noErr;
}

// Immediate events take effect at their offset in the render they belong to (the one in
// progress when called from its pre-render notification, else the next), and the value is
// stored at once, the last in array order winning. Ramps are ignored: the parameter does not
// claim CanRamp. When the fixed storage is full the value still holds; only its offset is lost.
au::OSStatus auScheduleParameters(void* self, const au::AudioUnitParameterEvent* events,
                                  uint32_t count) {
  if (count == 0) return au::noErr;
  if (!events) return au::kAudio_ParamError;
  for (uint32_t i = 0; i < count; ++i) {
    const au::AudioUnitParameterEvent& e = events[i];
    const bool finite = e.eventType == au::kParamEventRamped
                            ? isfinite(e.eventValues.ramp.startValue) &&
                                  isfinite(e.eventValues.ramp.endValue)
                            : isfinite(e.eventValues.immediate.value);
    if (!finite) return au::kErrInvalidParameterValue;
  }
  auUnit* u = unitOf(self);
  for (uint32_t i = 0; i < count; ++i) {
    const au::AudioUnitParameterEvent& e = events[i];
    if (e.eventType != au::kParamEventImmediate) continue;
    if (checkAddress(e.parameter, e.scope, e.element) != au::noErr) continue;
    const float rate = heldRate(e.eventValues.immediate.value);
    if (u->eventCount == 0) u->rateBeforeEvents = loadSharedFloat(&u->rate);
    if (u->eventCount < auMaxEvents)
      u->events[u->eventCount++] = {e.eventValues.immediate.bufferOffset, rate};
    storeSharedFloat(&u->rate, rate);
  }
  return au::noErr;
}

// The name is handed out retained (CFNameRelease): hosts that honour the flag release it, and
// one that ignores it leaks a reference to a string that lives as long as the instance anyway.
au::OSStatus auParameterInfo(auUnit* u, uint32_t scope, uint32_t id,
                             au::AudioUnitParameterInfo* info) {
  if (scope != au::kScopeGlobal || paramIndexById(id) != paramIndexMaxRate)
    return au::kErrInvalidParameter;
  const ParameterData& data = parameterData[paramIndexMaxRate];
  const ParameterNames& names = parameterNames[paramIndexMaxRate];
  memset(info, 0, sizeof *info);
  for (size_t i = 0; i + 1 < sizeof info->name && names.shortTitle[i]; ++i)
    info->name[i] = names.shortTitle[i];
  info->cfNameString = static_cast<au::CFStringRef>(au::CFRetain(u->strings[auStringParamName]));
  info->unit = au::kParamUnitGeneric;
  info->minValue = static_cast<float>(data.min);
  info->maxValue = static_cast<float>(data.max);
  info->defaultValue = static_cast<float>(data.def);
  info->flags = au::kParamFlagIsReadable | au::kParamFlagIsWritable |
                au::kParamFlagHasCFNameString | au::kParamFlagCFNameRelease |
                au::kParamFlagValuesHaveStrings | au::kParamFlagDisplayLogarithmic |
                au::kParamFlagIsHighResolution;
  return au::noErr;
}

// The text of the rate that runs for the value (the current one where none is given).
au::OSStatus auParameterText(auUnit* u, au::AudioUnitParameterStringFromValue* request) {
  if (paramIndexById(request->inParamID) != paramIndexMaxRate) return au::kErrInvalidParameter;
  const float rate = request->inValue ? heldRate(*request->inValue) : loadSharedFloat(&u->rate);
  char text[valueTextCapacity];
  rateToText(rate, text);
  request->outString = au::CFStringCreateWithCString(au::kCFAllocatorDefault, text,
                                                     au::kCFStringEncodingUTF8);
  return request->outString ? au::noErr : au::kErrCannotDoInCurrentContext;
}

// Texts longer than the buffer are refused; every text the unit writes is far shorter.
au::OSStatus auParameterValue(au::AudioUnitParameterValueFromString* request) {
  if (paramIndexById(request->inParamID) != paramIndexMaxRate) return au::kErrInvalidParameter;
  au::CFStringRef string = request->inString;
  if (!string || au::CFGetTypeID(string) != au::CFStringGetTypeID())
    return au::kErrInvalidPropertyValue;
  char text[2 * valueTextCapacity];
  float rate;
  if (!au::CFStringGetCString(string, text, sizeof text, au::kCFStringEncodingUTF8) ||
      !textToRate(text, &rate))
    return au::kErrInvalidPropertyValue;
  request->outValue = rate;
  return au::noErr;
}

}  // namespace ratebound
