/*
 * Converts between normalized parameter values and text by two routes. One formats and parses the
 * plain double without limiting it; the other goes through the float held within the row's range,
 * so the text matches the value that runs. No state is kept, and index must name an existing row.
 */
#include "core/parameter_text.h"


#include "core/parameters.h"
#include "core/value_text.h"

namespace ratebound {

namespace {

template <typename Unit>
bool readNormalized(int32_t index, const Unit* text, double* normalized) {
  const double value = paramToNormalized(index, textToPlain(text));
  // On a logarithmic row "0" gives minus infinity, "-5" a NaN and an overflowing digit string plus
  // infinity; all stop here, before *normalized is written.
  if (!__builtin_isfinite(value)) return false;
  *normalized = value;
  return true;
}

// The value a typed text names, held within the row's range as the limiter holds it; refused
// where the text is no number.
bool readRunningValue(int32_t index, const char* text, float* value) {
  const ParameterData& row = parameterData[index];
  // The ends are narrowed to float like any running value: for the range 1 to 10000, "0" gives 1
  // and "20000" gives 10000.
  return textToFloatWithin(text, paramRunningValue(index, row.min),
                           paramRunningValue(index, row.max), value);
}

}  // namespace

void normalizedToText(int32_t index, double normalized, char16_t* text) {
  plainToText(paramToPlain(index, normalized), text);
}

void normalizedToText(int32_t index, double normalized, char* text) {
  plainToText(paramToPlain(index, normalized), text);
}

bool textToNormalized(int32_t index, const char16_t* text, double* normalized) {
  return readNormalized(index, text, normalized);
}

bool textToNormalized(int32_t index, const char* text, double* normalized) {
  return readNormalized(index, text, normalized);
}

void rateToText(float rate, char* text) { floatToText(rate, text); }

bool textToRate(const char* text, float* rate) {
  return readRunningValue(paramIndexMaxRate, text, rate);
}

void normalizedToRateText(int32_t index, double normalized, char* text) {
  // Normalized 0.5 maps to about 100; narrowing to float absorbs the mapping's tiny error, so
  // "100.00" shows.
  floatToText(paramRunningValue(index, paramToPlain(index, normalized)), text);
}

bool rateTextToNormalized(int32_t index, const char* text, double* normalized) {
  float v = 0.0f;
  if (!readRunningValue(index, text, &v)) return false;
  *normalized = paramNormalizedOfRunning(index, v);
  return true;
}

}  // namespace ratebound
