#include "core/parameter_text.h"

#include <stdint.h>
#include <bit>

#include "core/parameters.h"
#include "core/value_text.h"

namespace ratebound {

namespace {

template <typename Unit>
bool readNormalized(int32_t index, const Unit* text, double* normalized) {
  const double value = paramToNormalized(index, textToPlain(text));
  if (!__builtin_isfinite(value)) return false;
  *normalized = value;
  return true;
}

// The value a typed text names, held within the row's range as the limiter holds it; refused
// where textToNormalized refuses.
bool readRunningValue(int32_t index, const char* text, float* value) {
  if (!__builtin_isfinite(paramToNormalized(index, textToPlain(text)))) return false;
  const ParameterData& row = parameterData[index];
  *value = textToFloatWithin(text, paramRunningValue(index, row.min),
                             paramRunningValue(index, row.max));
  return true;
}

// The normalized value, within 0..1, whose running value is v. The mapping there and back is off
// by a few units of the double's last place at most, far below the float's spacing, so the first
// value is already it; the steps only guard a libm of another platform, or the ends of the range.
double normalizedOf(int32_t index, float v) {
  double n = paramToNormalized(index, static_cast<double>(v));
  if (!(n >= 0.0)) n = 0.0;
  if (n > 1.0) n = 1.0;
  for (int32_t step = 0; step < 64; ++step) {
    const float runs = paramRunningValue(index, paramToPlain(index, n));
    if (runs == v) break;
    const uint64_t b = std::bit_cast<uint64_t>(n);
    if (runs < v && n < 1.0)
      n = std::bit_cast<double>(b + 1);
    else if (runs > v && n > 0.0)
      n = std::bit_cast<double>(b - 1);
    else
      break;
  }
  return n;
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
  floatToText(paramRunningValue(index, paramToPlain(index, normalized)), text);
}

bool rateTextToNormalized(int32_t index, const char* text, double* normalized) {
  float v = 0.0f;
  if (!readRunningValue(index, text, &v)) return false;
  *normalized = normalizedOf(index, v);
  return true;
}

}  // namespace ratebound
