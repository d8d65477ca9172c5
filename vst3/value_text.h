// The value-text parser as VST3 hosts may call it by name.
#pragma once

#include "core/value_text.h"
#include "vst3/abi/base.h"
#include "vst3/exports.h"

// Exported by name on Linux and macOS: textToPlain over UTF-16 units.
extern "C" RATEBOUND_EXPORT void TCharToD(const vst3::char16* text, double* out);
