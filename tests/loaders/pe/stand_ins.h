// What the test loader binds a Windows image's imports to: for each C runtime and kernel32
// function our modules import, a function of this process that behaves as Windows' does for the
// calls they make, with Windows' types (LLP64: long and DWORD are 32 bits wide).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace pe {

// The stand-in for the import of `name` from the DLL `library` (named in any case, as Windows
// compares them). An import without one refuses the whole image: every function the module
// starts to use is one more thing that can differ on Windows, and someone has to look at it.
// The image reaches it through pe_call_out (crossing_arm64.S).
void* standIn(const char* library, const char* name);

// Every "library!name" of the table, the library in lower case: the imports of our modules.
std::vector<std::string> standInNames();

// The blocks that loaded images allocated through the stand-ins (malloc, calloc, realloc) and
// have not freed yet, oldest first: what a test reads to see what a module holds, and that it
// gives everything back.
std::vector<const void*> liveBlocks();

}  // namespace pe
