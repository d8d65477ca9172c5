// Whether two paths name the same file, so that a render never writes over its own input.
#pragma once

#include <string>

namespace render {

// The absolute path with every link resolved; for a file that does not exist yet, its folder is
// resolved and its name appended. Empty when the folder does not exist either.
std::string resolvedPath(const std::string& path);

// True when both name one existing file: equal resolved paths, or the same file through a hard
// link.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace render
