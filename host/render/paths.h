// Paths as the tool handles them: split into folder, name and extension, compared for naming the
// same file (so that a render never writes over its own input), and the bundle found beside an
// installed tool.
#pragma once

#include <string>

namespace render {

// "a/b/c.wav" -> "a/b/", "c.wav", "wav". The folder keeps its slash and is empty for a bare
// name; the extension is the text after the name's last dot, empty when it has none.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
std::string extensionOf(const std::string& path);

// "bundle.vst3///" -> "bundle.vst3", as tab completion leaves it; "/" stays "/".
std::string withoutTrailingSlashes(const std::string& path);

// The absolute path with every link resolved; for a file that does not exist yet, its folder is
// resolved and its name appended. Empty when the folder does not exist either.
std::string resolvedPath(const std::string& path);

// True when both name one file: equal resolved paths, or the same file through a hard link.
// Paths that cannot be resolved (a missing folder) never count as the same.
bool sameFile(const std::string& a, const std::string& b);

bool isFolder(const std::string& path);  // an existing folder, through links

// The bundle to load when --plugin is not given: <executable's folder>/../lib/vst3/ratebound.vst3
// when the tool runs installed, else `buildTreeBundle`, the one this build made.
std::string defaultBundle(const std::string& buildTreeBundle);

}  // namespace render
