// Loads ratebound.clap from disk the way CLAP hosts do: the file (or on macOS the bundle's
// executable) is loaded, the data symbol clap_entry is found by name and its version checked.
// init and deinit are left to the caller, who may want to count them.
#pragma once

#include <memory>
#include <string>

#include "clap/abi/entry.h"

namespace claphost {

class ClapModule {
 public:
  // Null with a one-line reason in *error when the file does not load, has no clap_entry, or its
  // version is one no 1.x host may use.
  static std::unique_ptr<ClapModule> open(const std::string& path, std::string* error);
  ~ClapModule();  // unloads; the caller has called deinit as often as init
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  const clap::PluginEntry* entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  ClapModule() = default;
  void* handle_ = nullptr;
  const clap::PluginEntry* entry_ = nullptr;
  std::string path_;
};

// The file the loader opens for a .clap path: the path itself, or inside a macOS bundle folder
// Contents/MacOS/<name without .clap>.
std::string clapBinaryPath(const std::string& path);

}  // namespace claphost
