// A module file read whole, and the small edits the loaders' refusal tests make to a copy of it:
// a value written at an offset, a text replaced wherever it stands.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T readAt(const std::vector<uint8_t>& file, size_t at) {
  T value;
  memcpy(&value, file.data() + at, sizeof value);
  return value;
}

template <typename T>
void patch(std::vector<uint8_t>& file, size_t at, T value) {
  memcpy(file.data() + at, &value, sizeof value);
}

// Overwrites every copy of from at or after start with to (no longer than from); false where
// there is none.
inline bool replaceEvery(std::vector<uint8_t>& file, const std::string& from, const std::string& to,
                         size_t start = 0) {
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  bool found = false;
  for (size_t at = bytes.find(from, start); at != std::string_view::npos;
       at = bytes.find(from, at + 1)) {
    memcpy(file.data() + at, to.data(), to.size());
    found = true;
  }
  return found;
}

}  // namespace testsupport
