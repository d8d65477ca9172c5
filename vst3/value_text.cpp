/*
 * Writes the core parser's result through out, which must be non-null.
 */
#include "vst3/value_text.h"

void TCharToD(const vst3::char16* text, double* out) { *out = ratebound::textToPlain(text); }
