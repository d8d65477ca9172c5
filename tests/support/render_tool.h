// Runs the built ratebound-render as a user would, in a scratch folder, and reads back what it
// wrote.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace rendertest {

struct ToolRun {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the tool with these arguments in `folder` (its working directory), stdin closed.
ToolRun runTool(const std::string& folder, const std::vector<std::string>& args);
// The same with another copy of the tool.
ToolRun runProgram(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& args);

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const;  // names in the folder, sorted, hidden ones included

 private:
  std::string path_;
};

struct Audio {
  bool ok = false;
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
  std::vector<float> channel(int c) const;
};

Audio readAudio(const std::string& path);
bool writeAudio(const std::string& path, int format, int sampleRate, int channels,
                const std::vector<float>& interleaved);
void writeText(const std::string& path, const std::string& text);

}  // namespace rendertest
