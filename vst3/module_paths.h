// Module-wide state of the entry on every platform: the reference count and the two directories
// the first entry finds. Only the entry and exit touch them.
#pragma once

#include <stdint.h>

namespace ratebound {

extern int32_t refs;   // successful entries not yet matched by an exit; may go below 0
extern char* bindir;   // directory of the module file, no trailing separator; owned while refs > 0
extern char* datadir;  // the bundle's Contents/Resources directory; owned while refs > 0

// The exit of Linux and macOS: false exactly when it brings refs to 0 and frees both strings.
bool vstExit();

// A newly allocated string with the formatted text, or null when out of memory; the caller frees.
char* x_asprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ratebound
