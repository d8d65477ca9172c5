// The one symbol a CLAP host looks up by name. Everything else stays hidden.
#pragma once

#include "clap/abi/entry.h"

#if defined(_WIN32)
#define RATEBOUND_CLAP_EXPORT  // bundle/clap-windows.def names the Windows export
#else
#define RATEBOUND_CLAP_EXPORT __attribute__((visibility("default")))
#endif

// A data record, not a function. Declared extern "C" without braces: a const object defined
// inside an extern "C" { } block would get internal linkage in C++ and not be exported.
extern "C" RATEBOUND_CLAP_EXPORT const clap::PluginEntry clap_entry;
