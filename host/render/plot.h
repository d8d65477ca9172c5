// The picture of a render: input and output waveforms over a time window, drawn with cairo into
// a PNG or SVG file.
#pragma once

#include <string>
#include <vector>

#include "host/render/plot_trace.h"

namespace render {

// A moment worth marking, such as an automation point taking effect.
struct PlotMarker {
  double seconds;
  std::string label;
};

// The pixel columns the waveforms are drawn over, for gathering their traces.
int plotColumns();

struct PlotData {
  double sampleRate = 48000.0;
  double startSeconds = 0.0;  // time of the traces' first sample
  PlotTrace input{0, plotColumns()};
  PlotTrace output{0, plotColumns()};
  std::string title;
  std::string subtitle;
  std::vector<PlotMarker> markers;
};

// True for the names the plot can be written as: *.png and *.svg, in any letter case.
bool isPlotName(const std::string& path);

// Draws the plot into `path` as PNG or SVG, chosen by the extension of `nameForType` (the target,
// when `path` is a temporary name). Throws RenderError (output).
void writePlot(const std::string& path, const std::string& nameForType, const PlotData& data);

}  // namespace render
