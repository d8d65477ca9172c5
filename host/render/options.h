// The command line of ratebound-render, read with CLI11 into one record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/render/automation.h"
#include "host/render/signal_generator.h"

namespace render {

struct RenderOptions {
  bool info = false;
  bool quiet = false;
  std::string plugin;

  bool generated = false;  // --signal instead of an input file
  SignalSettings signal;
  std::string input;
  std::string output;  // empty: plot only

  std::optional<double> rate;        // plain, in the parameter's units
  std::optional<double> normalized;  // 0 to 1
  std::vector<AutomationPoint> automation;
  int block = 512;

  std::string format;
  std::string sampleFormat;

  std::string plot;  // empty: no plot
  double plotStart = 0.0;
  double plotLength = 0.02;
};

// The options, or nothing when the program ends here: after --help or --version (exit code 0) or
// on a usage error, which is reported on standard error as one line (exit code 1).
std::optional<RenderOptions> parseOptions(int argc, char** argv, const std::string& defaultPlugin,
                                          int* exitCode);

}  // namespace render
