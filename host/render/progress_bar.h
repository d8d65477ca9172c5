// A progress bar on standard error for renders that take a while. It appears only once a render
// has run for a second, so quick renders stay silent, and only when told it may draw (a terminal,
// no --quiet).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <string>

namespace render {

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressBar(FILE* out, bool enabled, int64_t totalFrames, double sampleRate);
  ~ProgressBar();  // clears the bar if it was drawn

  void update(int64_t doneFrames);
  void finish();

  // The bar's text for a state, e.g. "[########            ]  42%  12.6 s of 30.0 s".
  static std::string line(int64_t done, int64_t total, double sampleRate, int width);

 private:
  FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  int64_t total_;
  double sampleRate_;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace render
