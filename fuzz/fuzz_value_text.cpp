// Value texts: any UTF-16 text through TCharToD and getParamValueByString, any double through
// getParamStringByValue and plainToText. No read past a terminator, no more than 128 units
// written, always a terminator, and the text of a plain value from 1 to 10000 reads back within a
// hundredth.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vst3/controller.h"
#include "vst3/parameters.h"
#include "vst3/value_text.h"

namespace {

using namespace ratebound;

constexpr vst3::char16 untouchedUnit = 0xABCD;
constexpr uint64_t untouchedBits = 0x7FF4DEAD0000BEEFu;  // a NaN no conversion produces
constexpr double hundredth = 0.01 * (1.0 + 1e-9);

uint64_t bitsOf(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}
double untouchedDouble() {
  double d;
  memcpy(&d, &untouchedBits, 8);
  return d;
}

// A String128 of its own heap block, so that a 129th unit is an out-of-bounds write.
struct Text128 {
  vst3::char16* units = static_cast<vst3::char16*>(malloc(128 * sizeof(vst3::char16)));
  Text128() {
    for (int i = 0; i < 128; ++i) units[i] = untouchedUnit;
  }
  ~Text128() { free(units); }
  Text128(const Text128&) = delete;
  Text128& operator=(const Text128&) = delete;

  // Position of the terminator; every unit after it must be as it was.
  int terminator() const {
    int t = 0;
    while (t < 128 && units[t] != 0) ++t;
    FUZZ_CHECK(t < 128);
    for (int i = t + 1; i < 128; ++i) FUZZ_CHECK(units[i] == untouchedUnit);
    return t;
  }
  bool untouched() const {
    for (int i = 0; i < 128; ++i)
      if (units[i] != untouchedUnit) return false;
    return true;
  }
};

void checkText(vst3::IEditController* ec, const vst3::char16* text, vst3::ParamID otherId) {
  double parsed = untouchedDouble();
  TCharToD(text, &parsed);
  FUZZ_CHECK(bitsOf(parsed) != untouchedBits);
  FUZZ_CHECK(!isnan(parsed));
  FUZZ_CHECK(text[0] == u'-' ? signbit(parsed) : !signbit(parsed));

  vst3::TChar* mutableText = const_cast<vst3::TChar*>(text);
  double normalized = untouchedDouble();
  const vst3::tresult r =
      ec->vtbl->getParamValueByString(ec, paramIdMaxRate, mutableText, &normalized);
  const double expected = paramToNormalized(paramIndexMaxRate, parsed);
  if (isfinite(expected)) {
    FUZZ_CHECK(r == vst3::kResultOk);
    FUZZ_CHECK(bitsOf(normalized) == bitsOf(expected));
  } else {
    FUZZ_CHECK(r == vst3::kResultFalse);
    FUZZ_CHECK(bitsOf(normalized) == untouchedBits);
  }

  if (otherId != paramIdMaxRate) {
    normalized = untouchedDouble();
    FUZZ_CHECK(ec->vtbl->getParamValueByString(ec, otherId, mutableText, &normalized) ==
               vst3::kResultFalse);
    FUZZ_CHECK(bitsOf(normalized) == untouchedBits);
  }
}

// The written text of plain value p reads back within a hundredth, directly and through the
// controller's own text entry.
void checkReadsBack(vst3::IEditController* ec, const Text128& text, double p) {
  if (!(p >= 1.0 && p <= 10000.0001)) return;
  double back = untouchedDouble();
  TCharToD(text.units, &back);
  FUZZ_CHECK(fabs(back - p) <= hundredth);
  double normalized = untouchedDouble();
  FUZZ_CHECK(ec->vtbl->getParamValueByString(ec, paramIdMaxRate, text.units, &normalized) ==
             vst3::kResultOk);
  FUZZ_CHECK(fabs(paramToPlain(paramIndexMaxRate, normalized) - p) <= hundredth + 1e-6);
}

void checkValue(vst3::IEditController* ec, double x, vst3::ParamID otherId) {
  {
    Text128 text;
    FUZZ_CHECK(ec->vtbl->getParamStringByValue(ec, paramIdMaxRate, x, text.units) ==
               vst3::kResultOk);
    text.terminator();
    checkReadsBack(ec, text, paramToPlain(paramIndexMaxRate, x));
  }
  {
    Text128 text;
    plainToText(x, text.units);
    text.terminator();
    checkReadsBack(ec, text, x);
  }
  if (otherId != paramIdMaxRate) {
    Text128 text;
    FUZZ_CHECK(ec->vtbl->getParamStringByValue(ec, otherId, x, text.units) == vst3::kResultFalse);
    FUZZ_CHECK(text.untouched());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  controller* c = controllerCreate();
  FUZZ_CHECK(c);
  vst3::IEditController* ec = controllerAsEditController(c);
  const uint8_t mode = in.byte();
  const vst3::ParamID otherId = (mode & 2) ? in.u32() : paramIdMaxRate;

  if ((mode & 1) == 0) {
    // The rest of the input as UTF-16 units in a block of exactly that size plus the terminator.
    const size_t n = in.remaining() / 2;
    vst3::char16* text = static_cast<vst3::char16*>(malloc((n + 1) * sizeof(vst3::char16)));
    FUZZ_CHECK(text);
    for (size_t i = 0; i < n; ++i) {
      const unsigned low = in.byte();  // little-endian units: the low byte comes first
      const unsigned high = in.byte();
      text[i] = static_cast<vst3::char16>(low | high << 8);
    }
    text[n] = 0;
    checkText(ec, text, otherId);
    free(text);
  } else {
    while (in.remaining() >= 8) {
      const uint64_t bits = in.u64();
      double x;
      memcpy(&x, &bits, 8);
      checkValue(ec, x, otherId);
      // The same bits spread over the parameter's plain range and over its normalized range.
      const double unit = static_cast<double>(bits >> 11) * 0x1p-53;
      checkValue(ec, unit, otherId);
      Text128 text;
      plainToText(1.0 + unit * 9999.0, text.units);
      text.terminator();
      checkReadsBack(ec, text, 1.0 + unit * 9999.0);
    }
  }

  FUZZ_CHECK(ec->vtbl->release(ec) == 0);
  return 0;
}
