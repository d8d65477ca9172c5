// The controller's parameter entries of the IEditController function table.
#pragma once

#include <stdint.h>

#include "vst3/abi/controller.h"

namespace ratebound {

// Gives the upper bound for the index that controllerGetParameterInfo takes.
int32_t controllerGetParameterCount(vst3::IEditController* self);
// Takes a position from 0 to the count minus 1, whereas the functions below take a ParamID.
// Outside that range info is left untouched.
vst3::tresult controllerGetParameterInfo(vst3::IEditController* self, int32_t paramIndex,
                                         vst3::ParameterInfo* info);
vst3::tresult controllerGetParamStringByValue(vst3::IEditController* self, vst3::ParamID id,
                                              vst3::ParamValue valueNormalized,
                                              vst3::char16* string);
// The result code tells whether the text was accepted; an unknown ID returns before
// valueNormalized is written.
vst3::tresult controllerGetParamValueByString(vst3::IEditController* self, vst3::ParamID id,
                                              vst3::TChar* string,
                                              vst3::ParamValue* valueNormalized);
vst3::ParamValue controllerNormalizedParamToPlain(vst3::IEditController* self, vst3::ParamID id,
                                                  vst3::ParamValue valueNormalized);
vst3::ParamValue controllerPlainParamToNormalized(vst3::IEditController* self, vst3::ParamID id,
                                                  vst3::ParamValue plainValue);
// A result of 0 can be a real value or an unknown ID, as there is no code to tell them apart.
vst3::ParamValue controllerGetParamNormalized(vst3::IEditController* self, vst3::ParamID id);
// Refuses an unknown ID or a NaN and keeps the old value in both cases.
vst3::tresult controllerSetParamNormalized(vst3::IEditController* self, vst3::ParamID id,
                                           vst3::ParamValue value);

}  // namespace ratebound
