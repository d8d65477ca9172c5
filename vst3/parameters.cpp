#include "vst3/parameters.h"

namespace ratebound {

namespace {

// ASCII texts of at most 127 bytes widen unit by unit into a terminated String128.
constexpr bool widens(const char* text) {
  int32_t i = 0;
  for (; text[i]; ++i)
    if (static_cast<unsigned char>(text[i]) > 0x7f) return false;
  return i < 128;
}

constexpr bool rowsWiden() {
  for (const ParameterNames& row : parameterNames)
    if (!widens(row.title) || !widens(row.shortTitle) || !widens(row.units)) return false;
  return true;
}
static_assert(rowsWiden(), "parameter names must be ASCII and fit 127 units");

// The rest of the 128 units stays zero, which hosts see after each text.
constexpr void widen(const char* text, vst3::String128& units) {
  for (int32_t i = 0; text[i]; ++i) units[i] = static_cast<char16_t>(text[i]);
}

constexpr vst3::ParameterInfo infoOf(const ParameterNames& row, const char* title) {
  vst3::ParameterInfo info{};
  info.id = row.id;
  widen(title, info.title);
  widen(row.shortTitle, info.shortTitle);
  widen(row.units, info.units);
  info.stepCount = row.stepCount;
  info.defaultNormalizedValue = row.defNormalized;
  info.unitId = vst3::kRootUnitId;
  info.flags = row.automatable ? vst3::kParamCanAutomate : 0;
  return info;
}

}  // namespace

// constinit: built by the compiler, so the module keeps no static constructor.
constinit const vst3::ParameterInfo parameterInfo[parameterCount] = {
    infoOf(parameterNames[paramIndexMaxRate], parameterNames[paramIndexMaxRate].title),
};

// The stereo module came later and spells the full title out; the mono module keeps the title
// its hosts have always shown. Everything else in the row is the same.
inline constexpr const char* stereoMaxRateTitle = "Maximum rate";
static_assert(widens(stereoMaxRateTitle), "parameter names must be ASCII and fit 127 units");

constinit const vst3::ParameterInfo stereoParameterInfo[parameterCount] = {
    infoOf(parameterNames[paramIndexMaxRate], stereoMaxRateTitle),
};

}  // namespace ratebound
