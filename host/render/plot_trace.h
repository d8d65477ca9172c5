// One waveform of the plot, gathered while the render runs: every sample of a short window, or
// for a long one only the lowest and highest sample of each pixel column, so the memory a plot
// takes is bounded by its width however long the window.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace render {

class PlotTrace {
 public:
  // A window of `frames` samples drawn over `columns` pixel columns.
  PlotTrace(int64_t frames, int columns);

  void add(float sample);  // the window's next sample, in order

  int64_t frames() const { return frames_; }
  // Up to two samples a column a line goes through every sample; above that, columns.
  bool perSample() const { return perSample_; }
  const std::vector<float>& samples() const { return samples_; }  // when perSample()
  const std::vector<float>& lows() const { return lows_; }        // per column, otherwise
  const std::vector<float>& highs() const { return highs_; }

 private:
  int64_t frames_;
  size_t columns_;
  double perColumn_;
  bool perSample_;
  std::vector<float> samples_;
  std::vector<float> lows_, highs_;
  int64_t added_ = 0;
  int64_t columnEnd_ = 0;  // first sample of the next column
};

}  // namespace render
