// What the test loader binds a macOS image's libSystem imports to: for each one, a function of
// this process that behaves as Apple's does for the calls our modules make.
#pragma once

#include <stdint.h>

#include <vector>

namespace macho {

// The stand-in for the import of this Mach-O name (e.g. "_malloc"), or null when there is none.
// An import without a stand-in refuses the whole image: every libSystem function the module
// starts to use is one more thing that can differ on a Mac, and someone has to look at it.
void* standIn(const char* symbol);

// The blocks that loaded images allocated through the stand-ins (malloc, calloc, strdup,
// realpath) and have not freed yet, oldest first: what a test reads to see what a module holds,
// and that it gives everything back.
std::vector<const void*> liveBlocks();

// The library every import has to come from.
inline constexpr const char* libSystemPath = "/usr/lib/libSystem.B.dylib";

// Per processor (arch_x86_64.cpp, arch_arm64.cpp): the slice this process runs, and its stand-ins
// for the two formatting functions, whose variadic argument lists differ between Apple's and
// this system's conventions on some processors.
struct ArchStandIns {
  uint32_t cpuType;
  uint32_t cpuSubtype;  // the plain processor of the type, never a variant such as arm64e
  const char* name;
  void* vsnprintf;
  void* vsprintf;
};
extern const ArchStandIns archStandIns;

}  // namespace macho
