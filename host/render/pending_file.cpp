#include "host/render/pending_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/render/exit_codes.h"
#include "host/render/paths.h"

namespace render {

PendingFile::PendingFile(const std::string& target) : target_(target) {
  const std::string folder = folderOf(target), name = nameOf(target);
  if (name.empty()) throw RenderError(exitOutput, "'" + target + "' names a folder, not a file");
  // Same folder as the target, so the final rename never crosses file systems.
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) throw RenderError(exitOutput, "cannot write '" + target + "': " + strerror(errno));
  // mkstemp makes the file private; the finished file gets the permissions of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  temporary_ = buffer.data();
}

PendingFile::~PendingFile() {
  if (!committed_) unlink(temporary_.c_str());
}

void PendingFile::commit() {
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw RenderError(exitOutput, "cannot write '" + target_ + "': " + strerror(errno));
  }
  committed_ = true;
}

}  // namespace render
