/*
 * Splits paths purely as text at the last slash or dot, and asks the file system only when
 * resolving, comparing or testing for a folder. Failures come back as an empty string or false,
 * not as exceptions.
 */
#include "host/render/paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
  // Taking the name first keeps a dot in a folder from counting: "a.b/c" has no extension.
  const std::string name = nameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string withoutTrailingSlashes(const std::string& path) {
  const size_t last = path.find_last_not_of('/');
  if (last == std::string::npos) return path.empty() ? path : "/";
  return path.substr(0, last + 1);
}

std::string resolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath fails for a file not yet created, hence the second attempt with its folder.
  if (realpath(path.c_str(), buffer) != nullptr) return buffer;
  std::string folder = folderOf(path);
  if (folder.empty()) folder = ".";
  if (realpath(folder.c_str(), buffer) == nullptr) return "";
  std::string resolved = buffer;
  // Only the root already ends in a slash.
  if (resolved.back() != '/') resolved += '/';
  return resolved + nameOf(path);
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::string ra = resolvedPath(a);
  // Two unresolvable paths both give "", which must not count as a match.
  if (!ra.empty() && ra == resolvedPath(b)) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string defaultBundle(const std::string& buildTreeBundle) {
  char executable[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (n > 0) {
    executable[n] = '\0';
    const std::string installed = folderOf(executable) + "../lib/vst3/ratebound.vst3";
    if (isFolder(installed)) return resolvedPath(installed);
  }
  return buildTreeBundle;
}

}  // namespace render
