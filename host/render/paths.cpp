#include "host/render/paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace render {

std::string resolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) != nullptr) return buffer;
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (realpath(folder.c_str(), buffer) == nullptr) return "";
  std::string resolved = buffer;
  if (resolved.back() != '/') resolved += '/';
  return resolved + name;
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::string ra = resolvedPath(a);
  if (!ra.empty() && ra == resolvedPath(b)) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace render
