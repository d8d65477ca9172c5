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

static_assert(sizeof(Version) == 12 && alignof(Version) == 4);
static_assert(offsetof(Version, minor) == 4 && offsetof(Version, revision) == 8);
static_assert(sizeof(bool) == 1, "CLAP passes bool as one byte");

}  // namespace clap
