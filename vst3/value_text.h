// Value texts made and read by our own digit loops: no locale, always "." as decimal separator.
#pragma once

#include "vst3/abi/base.h"
#include "vst3/exports.h"

namespace ratebound {

// Writes the plain value with two truncated decimals ("15.84") into a 128-unit buffer.
void plainToText(double plain, vst3::char16* string);

}  // namespace ratebound

// Reads an optional "-", digits, and an optional "." with digits; stops at anything else.
// Exported by name on Linux and macOS.
extern "C" RATEBOUND_EXPORT void TCharToD(const vst3::char16* text, double* out);
