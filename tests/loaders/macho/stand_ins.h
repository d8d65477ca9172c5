// What the test loader binds a macOS image's imports to: for each one, a function (or data) of
// this process that behaves as Apple's does for the calls our modules make. libSystem's C
// functions, and for the Audio Unit CoreFoundation's objects (core_foundation.h) and the few
// AudioToolbox calls one unit makes on another (audio_toolbox.h); nothing else.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace macho {

// The three libraries an image may name, and no other.
enum class Library { system, coreFoundation, audioToolbox };
inline constexpr const char* libSystemPath = "/usr/lib/libSystem.B.dylib";
inline constexpr const char* coreFoundationPath =
    "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation";
inline constexpr const char* audioToolboxPath =
    "/System/Library/Frameworks/AudioToolbox.framework/Versions/A/AudioToolbox";
const char* libraryPath(Library library);
const char* libraryName(Library library);  // "libSystem", "CoreFoundation", "AudioToolbox"
// False for a path that is none of the three.
bool libraryOfPath(const char* path, Library* library);

// The stand-in for the import of this Mach-O name (e.g. "_malloc") from this library, or null
// when there is none. An import without a stand-in refuses the whole image: every function the
// module starts to use is one more thing that can differ on a Mac, and someone has to look at it.
void* standIn(Library library, const char* symbol);

// The Mach-O names the table holds for one library, in its order.
std::vector<std::string> standInNames(Library library);

// The blocks that loaded images allocated through the stand-ins (malloc, calloc, strdup,
// realpath) and have not freed yet, oldest first: what a test reads to see what a module holds,
// and that it gives everything back.
std::vector<const void*> liveBlocks();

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
