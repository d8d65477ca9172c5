// The CLAP version record, identifiers and text capacities every other CLAP record uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace clap {

// Which CLAP a side was built against. Hosts and plug-ins of any 1.x work together: only a major
// version of 0 (development releases) is incompatible.
struct Version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};

// The version these declarations describe.
inline constexpr Version kVersion = {1, 2, 2};

using Id = uint32_t;  // clap_id: parameter, port and note IDs
inline constexpr Id kInvalidId = 0xFFFFFFFFu;

// Capacities of the fixed text fields, terminating null included.
inline constexpr uint32_t kNameSize = 256;
inline constexpr uint32_t kPathSize = 1024;

// A record's size, alignment or field offset as the layouts below pin it: in the LP64 C ABI of
// the native modules (x86-64 and AArch64 on Linux and macOS; LLP64 on Windows lays the records
// out the same) or in wasm32's, with pointers of 4 bytes and 64-bit values aligned to 8, for the
// WebAssembly module.
constexpr size_t abi(size_t lp64, size_t wasm32) { return sizeof(void*) == 8 ? lp64 : wasm32; }
static_assert(sizeof(void*) == 8 || (sizeof(void*) == 4 && alignof(int64_t) == 8 &&
                                     alignof(double) == 8 && sizeof(long) == 4),
              "the CLAP records are laid out for LP64, LLP64 and wasm32 only");

static_assert(sizeof(Version) == 12 && alignof(Version) == 4);
static_assert(offsetof(Version, minor) == 4 && offsetof(Version, revision) == 8);
static_assert(sizeof(bool) == 1, "CLAP passes bool as one byte");

}  // namespace clap
