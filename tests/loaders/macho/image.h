// A minimal loader of macOS bundles for tests: it maps the slice of a universal (or single-slice)
// Mach-O file that this processor runs, applies dyld's classic rebase and bind opcodes with the
// stand-ins of stand_ins.h for every libSystem import, and finds exports through the export
// trie. It handles what our plug-in modules use and refuses everything else with a reason, so a
// module that starts to need more fails its tests instead of being run half loaded.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace macho {

class Image {
 public:
  // Null with a one-line reason in *error when the file cannot be read or holds something this
  // loader does not handle: no slice for this processor, chained fixups, initialisers, weak
  // binds, thread-local data, a library other than libSystem, an import without a stand-in.
  static std::unique_ptr<Image> load(const std::string& path, std::string* error);
  ~Image();  // unmaps; nothing of the image may be called afterwards
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The address of an exported function or variable, named as in C (as dlsym takes it, without
  // the leading '_' of Mach-O symbols), or null.
  void* symbol(const char* name) const;

  // Every exported name, in Mach-O form ("_GetPluginFactory"), sorted.
  std::vector<std::string> exportNames() const;

  const std::string& path() const { return path_; }
  const void* header() const { return header_; }  // the mapped Mach-O header, as dyld reports it
  bool contains(const void* address) const;

  // The loaded image whose mapping holds the address, or null: what dladdr answers from.
  static const Image* containing(const void* address);

 private:
  Image() = default;
  std::string path_;
  uint8_t* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  const void* header_ = nullptr;
  std::map<std::string, uintptr_t> exports_;  // Mach-O name to address
};

}  // namespace macho
