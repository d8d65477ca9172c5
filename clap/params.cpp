#include <string.h>

#include "clap/extensions.h"
#include "clap/instance.h"
#include "core/parameter_text.h"
#include "core/parameters.h"
#include "core/value_text.h"

namespace ratebound {

namespace {

// Hosts see each parameter on the 0..1 scale that VST3 hosts automate: CLAP gives a host no hint
// of a logarithmic mapping, so plain values would make a linear slider whose lowest decade is a
// thousandth of its travel. The texts show the rate that runs, rounded to the hundredth, and
// every text written reads back to itself; get_value reports the value that runs at exactly the
// published rate, so its text is that rate's.
constexpr bool fits(const char* text) {
  int32_t i = 0;
  while (text[i]) ++i;
  return i < static_cast<int32_t>(clap::kNameSize);
}

constexpr bool rowsFit() {
  for (const ParameterNames& row : parameterNames)
    if (!fits(row.shortTitle) || row.stepCount != 0) return false;
  return true;
}
static_assert(rowsFit(), "names must fit 255 bytes; the 0..1 scale suits continuous rows only");

// The short title: CLAP has one name field, and hosts lay it out beside the value. The rate takes
// the host's modulators (process and flush add their amount to the value); modulation of single
// notes, keys, channels or ports means nothing to an effect.
constexpr clap::ParamInfo infoOf(const ParameterNames& row) {
  clap::ParamInfo info{};
  info.id = row.id;
  info.flags = (row.automatable ? clap::kParamIsAutomatable : 0) |
               (row.id == paramIdMaxRate ? clap::kParamIsModulatable : 0);
  info.cookie = nullptr;
  for (int32_t i = 0; row.shortTitle[i]; ++i) info.name[i] = row.shortTitle[i];
  info.min_value = 0.0;
  info.max_value = 1.0;
  info.default_value = row.defNormalized;
  return info;
}

// constinit: built by the compiler, so the module keeps no static constructor.
constinit const clap::ParamInfo paramInfo[parameterCount] = {
    infoOf(parameterNames[paramIndexMaxRate]),
};

uint32_t paramsCount(const clap::Plugin*) { return parameterCount; }

bool paramsGetInfo(const clap::Plugin*, uint32_t index, clap::ParamInfo* info) {
  if (index >= static_cast<uint32_t>(parameterCount) || !info) return false;
  memcpy(info, &paramInfo[index], sizeof(clap::ParamInfo));
  return true;
}

bool paramsGetValue(const clap::Plugin* self, clap::Id id, double* value) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone || !value) return false;
  *value = paramNormalizedOfRunning(index, clapReportedRate(instanceOf(self)));
  return true;
}

bool paramsValueToText(const clap::Plugin*, clap::Id id, double value, char* buffer,
                       uint32_t capacity) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone || !buffer || capacity == 0) return false;
  char text[valueTextCapacity];
  normalizedToRateText(index, value, text);
  // A shortened text would show another number: a buffer too small for all of it gets none.
  const size_t length = strlen(text);
  if (length >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  memcpy(buffer, text, length + 1);
  return true;
}

bool paramsTextToValue(const clap::Plugin*, clap::Id id, const char* text, double* value) {
  const int32_t index = paramIndexById(id);
  if (index == paramIndexNone || !text || !value) return false;
  return rateTextToNormalized(index, text, value);
}

}  // namespace

const clap::PluginParams clapParams = {
    paramsCount, paramsGetInfo, paramsGetValue, paramsValueToText, paramsTextToValue,
    clapParamsFlush,
};

}  // namespace ratebound
