// The render itself: the source read block by block, each channel through its own plug-in
// instance, the parameter changes of each block delivered with it, the result written out.
#pragma once

#include <signal.h>

#include <memory>
#include <vector>

#include "host/render/audio_file.h"
#include "host/render/audio_source.h"
#include "host/render/automation.h"
#include "host/render/plot_trace.h"
#include "host/render/plugin_instance.h"
#include "host/render/progress_bar.h"

namespace render {

struct RenderJob {
  AudioSource* source = nullptr;
  AudioFileWriter* writer = nullptr;  // null: nothing is written (plot only)
  std::vector<std::unique_ptr<PluginInstance>>* instances = nullptr;  // one per channel
  AutomationSchedule* schedule = nullptr;                             // null: no parameter changes
  int32_t block = 512;
  int64_t plotStart = 0;   // first frame to keep for the plot
  int64_t plotFrames = 0;  // how many frames to keep; 0 for none
  int plotColumns = 1;     // the pixel columns they are drawn over
  ProgressBar* progress = nullptr;
  const volatile sig_atomic_t* stop = nullptr;  // set by a signal handler to abandon the render
};

// The first channel's input and output over the plot window.
struct RenderResult {
  PlotTrace plotInput;
  PlotTrace plotOutput;
};

// Throws RenderError: input or output failures from the files, plug-in refusals, and
// exitInterrupted when *stop became set.
RenderResult runRender(const RenderJob& job);

}  // namespace render
