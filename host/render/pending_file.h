// A file written under a temporary name beside its target and renamed over it only when complete,
// so a failed or interrupted render never leaves a partial file behind.
#pragma once

#include <string>

namespace render {

class PendingFile {
 public:
  // Reserves the temporary name. Throws RenderError (output) when the folder is not writable.
  explicit PendingFile(const std::string& target);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return temporary_; }  // where to write
  const std::string& target() const { return target_; }
  void commit();  // renames onto the target; throws RenderError (output)

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace render
