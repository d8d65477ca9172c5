// What ratebound-render exits with, and the error that carries an exit code up to main.
#pragma once

#include <stdexcept>
#include <string>

namespace render {

// Documented in --help and docs/render.md; scripts may rely on them.
enum ExitCode : int {
  exitOk = 0,
  exitUsage = 1,          // bad or out-of-range options
  exitInput = 2,          // the input is missing, unreadable or not audio
  exitPlugin = 3,         // the bundle does not load or the plug-in refuses the setup
  exitOutput = 4,         // the output or the plot cannot be written
  exitInterrupted = 130,  // stopped by a signal; nothing was left behind
};

// A failure with a one-line message for the user and the exit code it ends with.
class RenderError : public std::runtime_error {
 public:
  RenderError(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace render
