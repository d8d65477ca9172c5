// A plot's trace keeps what the picture needs: every sample of a short window, the lowest and
// highest of each pixel column for a long one, and never more than the plot's width of those.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/render/plot_trace.h"

namespace render {
namespace {

float wave(int64_t n) { return static_cast<float>((n * 7919) % 1000) / 1000.0f - 0.5f; }

TEST(RenderPlotTrace, KeepsEverySampleOfAShortWindow) {
  PlotTrace trace(200, 100);
  for (int64_t n = 0; n < 250; ++n) trace.add(wave(n));  // the surplus is not kept
  ASSERT_TRUE(trace.perSample());
  ASSERT_EQ(trace.samples().size(), 200u);
  for (int64_t n = 0; n < 200; ++n) EXPECT_EQ(trace.samples()[static_cast<size_t>(n)], wave(n));
}

TEST(RenderPlotTrace, KeepsTheSpanOfEachColumnOfALongWindow) {
  for (const int64_t frames : {int64_t{201}, int64_t{12345}, int64_t{1000003}}) {
    SCOPED_TRACE(frames);
    const int columns = 100;
    PlotTrace trace(frames, columns);
    for (int64_t n = 0; n < frames; ++n) trace.add(wave(n));
    ASSERT_FALSE(trace.perSample());
    EXPECT_TRUE(trace.samples().empty());
    ASSERT_EQ(trace.lows().size(), static_cast<size_t>(columns));
    const double perColumn = static_cast<double>(frames) / columns;
    for (int c = 0; c < columns; ++c) {
      const int64_t begin = static_cast<int64_t>(c * perColumn);
      const int64_t end = c + 1 == columns ? frames : static_cast<int64_t>((c + 1) * perColumn);
      float lo = wave(begin), hi = wave(begin);
      for (int64_t n = begin; n < end; ++n) lo = std::min(lo, wave(n)), hi = std::max(hi, wave(n));
      ASSERT_EQ(trace.lows()[static_cast<size_t>(c)], lo) << "column " << c;
      ASSERT_EQ(trace.highs()[static_cast<size_t>(c)], hi) << "column " << c;
    }
  }
}

}  // namespace
}  // namespace render
