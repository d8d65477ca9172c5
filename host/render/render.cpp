/*
 * Pulls interleaved blocks from the source until it is empty and runs each channel through its own
 * instance. Every block goes through the same steps: parameter changes, processing, plot traces,
 * writing, progress.
 */
#include "host/render/render.h"

#include "host/render/exit_codes.h"

namespace render {

RenderResult runRender(const RenderJob& job) {
  const int channels = job.source->channels();
  const size_t block = static_cast<size_t>(job.block);
  std::vector<float> in(block * channels), out(block * channels), channelIn(block),
      channelOut(block);
  ParameterChanges changes;
  RenderResult result{PlotTrace(job.plotFrames, job.plotColumns),
                      PlotTrace(job.plotFrames, job.plotColumns)};

  int64_t position = 0;
  for (;;) {
    if (job.stop != nullptr && *job.stop)
      throw RenderError(exitInterrupted, "interrupted; nothing was written");
    const int32_t n = static_cast<int32_t>(job.source->read(in.data(), job.block));
    if (n <= 0) break;

    changes.clear();
    // Built once per block and shared by all channels, so they change together. lastBlock() below
    // relies on this call.
    if (job.schedule != nullptr) job.schedule->addBlock(position, n, changes);
    for (int c = 0; c < channels; ++c) {
      // Frame i of channel c sits at i * channels + c: in stereo, frame 3 of channel 1 is element
      // 7.
      for (int32_t i = 0; i < n; ++i) channelIn[i] = in[static_cast<size_t>(i) * channels + c];
      (*job.instances)[c]->process(channelIn.data(), channelOut.data(), n, &changes);
      for (int32_t i = 0; i < n; ++i) out[static_cast<size_t>(i) * channels + c] = channelOut[i];
    }
    // A host that plays automation tells the controllers too, so their displays follow.
    if (job.schedule != nullptr) {
      for (const ScheduledChange& change : job.schedule->lastBlock()) {
        for (auto& instance : *job.instances)
          instance->mirrorToController(job.schedule->id(), change.normalized);
      }
    }

    for (int32_t i = 0; i < n; ++i) {
      const int64_t frame = position + i;
      // With plotStart 1000, the block covering frames 512 to 1023 adds only its last 24 frames.
      if (frame >= job.plotStart && frame < job.plotStart + job.plotFrames) {
        result.plotInput.add(in[static_cast<size_t>(i) * channels]);
        result.plotOutput.add(out[static_cast<size_t>(i) * channels]);
      }
    }
    if (job.writer != nullptr) job.writer->write(out.data(), n);
    position += n;
    if (job.progress != nullptr) job.progress->update(position);
  }
  return result;
}

}  // namespace render
