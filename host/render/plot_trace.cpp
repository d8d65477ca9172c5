#include "host/render/plot_trace.h"

namespace render {

PlotTrace::PlotTrace(int64_t frames, int columns)
    : frames_(frames),
      columns_(static_cast<size_t>(columns)),
      perColumn_(static_cast<double>(frames) / columns),
      perSample_(perColumn_ <= 2.0) {
  if (perSample_) {
    samples_.reserve(static_cast<size_t>(frames));
  } else {
    lows_.reserve(static_cast<size_t>(columns));
    highs_.reserve(static_cast<size_t>(columns));
  }
}

void PlotTrace::add(float sample) {
  if (added_ >= frames_) return;
  const int64_t n = added_++;
  if (perSample_) {
    samples_.push_back(sample);
    return;
  }
  // Column c holds the samples from floor(c * perColumn) up to floor((c + 1) * perColumn); with
  // more than two samples a column, each one holds at least two.
  if (lows_.empty() || (n >= columnEnd_ && lows_.size() < columns_)) {
    lows_.push_back(sample);
    highs_.push_back(sample);
    columnEnd_ = static_cast<int64_t>(static_cast<double>(lows_.size()) * perColumn_);
    return;
  }
  if (sample < lows_.back()) lows_.back() = sample;
  if (sample > highs_.back()) highs_.back() = sample;
}

}  // namespace render
