/*
 * Describes the parameters to the host and converts, formats, reads and sets their values. Calls
 * that take a parameter ID first turn it into a row index with paramIndexById, and an unknown ID
 * ends the call there. The record stores plain values while the host reads and sets normalized
 * ones, so getParamNormalized and setParamNormalized convert on the way out and in.
 */
#include <string.h>

#include "vst3/controller.h"
#include "vst3/controller_functions.h"
#include "core/parameter_text.h"

namespace ratebound {

int32_t controllerGetParameterCount(vst3::IEditController*) { return parameterCount; }

vst3::tresult controllerGetParameterInfo(vst3::IEditController* self, int32_t paramIndex,
                                         vst3::ParameterInfo* info) {
  // The index is signed, so both ends are checked before it selects a row; on refusal info is left
  // unwritten.
  if (paramIndex < 0 || paramIndex >= parameterCount) return vst3::kResultFalse;
  // The whole row, all 128 units of each text included, so the host sees zeros after each text.
  memcpy(info, &controllerFrom(self)->variant->parameterInfo[paramIndex],
         sizeof(vst3::ParameterInfo));
  return vst3::kResultOk;
}

vst3::tresult controllerGetParamStringByValue(vst3::IEditController*, vst3::ParamID id,
                                              vst3::ParamValue valueNormalized,
                                              vst3::char16* string) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return vst3::kResultFalse;
  // The text is made from the value passed in, not from the stored one, so a host can ask for the
  // text of a value without setting it.
  normalizedToText(index, valueNormalized, string);
  return vst3::kResultOk;
}

vst3::tresult controllerGetParamValueByString(vst3::IEditController*, vst3::ParamID id,
                                              vst3::TChar* string,
                                              vst3::ParamValue* valueNormalized) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return vst3::kResultFalse;
  return textToNormalized(index, string, valueNormalized) ? vst3::kResultOk : vst3::kResultFalse;
}

// The three conversions without a result code answer 0 for an unknown ID, touching no row.
vst3::ParamValue controllerNormalizedParamToPlain(vst3::IEditController*, vst3::ParamID id,
                                                  vst3::ParamValue valueNormalized) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return 0.0;
  return paramToPlain(index, valueNormalized);
}

// Works on the argument alone: the controller's stored value is neither read nor changed.
vst3::ParamValue controllerPlainParamToNormalized(vst3::IEditController*, vst3::ParamID id,
                                                  vst3::ParamValue plainValue) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return 0.0;
  return paramToNormalized(index, plainValue);
}

vst3::ParamValue controllerGetParamNormalized(vst3::IEditController* self, vst3::ParamID id) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return 0.0;
  return paramToNormalized(index, controllerFrom(self)->parameters[index]);
}

vst3::tresult controllerSetParamNormalized(vst3::IEditController* self, vst3::ParamID id,
                                           vst3::ParamValue value) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone) return vst3::kResultFalse;
  // paramLimit lets a NaN through; stored, it would come back from getParamNormalized.
  if (value != value) return vst3::kResultFalse;
  // Converted first, because paramLimit is applied to the plain value, the form the record stores.
  // The result code does not tell the host whether the limit changed its value, and the component
  // handler is not called from here.
  controllerFrom(self)->parameters[index] = paramLimit(index, paramToPlain(index, value));
  return vst3::kResultOk;
}

}  // namespace ratebound
