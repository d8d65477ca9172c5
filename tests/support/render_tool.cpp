/*
 * Starts a program in a given folder, waits for it and returns its exit code with everything it
 * printed. The two output streams go to files in a separate temporary directory, which are read
 * back once the program has ended and then deleted. The rest prepares and inspects what such a run
 * works on: scratch folders that live as long as their object, text files, and audio read and
 * written as interleaved floats through libsndfile.
 */
#include "tests/support/render_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

extern char** environ;

namespace rendertest {

namespace {

// A file that cannot be opened reads as empty text, so a program that never started yields empty
// output.
std::string slurp(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

}  // namespace

ToolRun runTool(const std::string& folder, const std::vector<std::string>& args) {
  return runProgram(RENDER_TOOL, folder, args);
}

ToolRun runProgram(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& args) {
  // Captured outside the folder, so that the folder holds only what the tool wrote.
  char capture[] = "/tmp/render_capture.XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a literal.
  const std::string captureDir = mkdtemp(capture);
  const std::string outPath = captureDir + "/out", errPath = captureDir + "/err";

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argvStrings, which must not grow or change until the program has
  // been spawned.
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its standard input meets the end of the file at once instead of waiting
  // on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Actions run in the order they were added, before the program is executed, so a relative
  // program path is looked up from the folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  ToolRun run;
  // posix_spawn returns an error number rather than setting errno; on failure exitCode keeps its
  // initial -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal is reported as shells do: an abort, signal 6, gives 134, apart from the tool's own
    // small exit codes.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  std::error_code ignored;
  std::filesystem::remove_all(captureDir, ignored);
  return run;
}

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/render_test.XXXXXX";
  path_ = mkdtemp(pattern);
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code is used because an exception must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
  std::vector<std::string> names;
  DIR* dir = opendir(path_.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir gives names in no fixed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<float> Audio::channel(int c) const {
  std::vector<float> out;
  // Steps over whole frames: for channel 1 of 2 it takes samples 1, 3, 5 and so on.
  for (size_t i = static_cast<size_t>(c); i < samples.size();
       i += static_cast<size_t>(info.channels)) {
    out.push_back(samples[i]);
  }
  return out;
}

Audio readAudio(const std::string& path) {
  Audio audio;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (f == nullptr) return audio;
  audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
  // A short read leaves ok false, though the samples keep their full size with zeros in the unread
  // part.
  audio.ok = sf_readf_float(f, audio.samples.data(), audio.info.frames) == audio.info.frames;
  sf_close(f);
  return audio;
}

bool writeAudio(const std::string& path, int format, int sampleRate, int channels,
                const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.format = format;
  info.samplerate = sampleRate;
  info.channels = channels;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  // Counts whole frames: 5 samples in 2 channels make 2 frames, and the last sample is not
  // written.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  // The close comes first in the condition so that it also happens after a failed write.
  return sf_close(f) == 0 && ok;
}

void writeText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

}  // namespace rendertest
