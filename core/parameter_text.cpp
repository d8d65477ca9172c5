#include "core/parameter_text.h"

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

}  // namespace ratebound
