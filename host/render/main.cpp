// ratebound-render: runs audio through a VST3 effect bundle as a host does, and writes the
// result, a picture of it, or what the plug-in reports about itself.
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "host/module_loader.h"
#include "host/render/audio_file.h"
#include "host/render/audio_format.h"
#include "host/render/exit_codes.h"
#include "host/render/host_application.h"
#include "host/render/number_format.h"
#include "host/render/options.h"
#include "host/render/paths.h"
#include "host/render/pending_file.h"
#include "host/render/plot.h"
#include "host/render/plugin_info.h"
#include "host/render/plugin_instance.h"
#include "host/render/progress_bar.h"
#include "host/render/render.h"
#include "host/render/signal_generator.h"

#ifndef RATEBOUND_DEFAULT_BUNDLE
#define RATEBOUND_DEFAULT_BUNDLE "ratebound.vst3"
#endif

namespace render {

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

std::unique_ptr<loader::LoadedModule> openModule(const std::string& bundle) {
  std::string error;
  std::unique_ptr<loader::LoadedModule> module = loader::LoadedModule::open(bundle, &error);
  if (module == nullptr)
    throw RenderError(exitPlugin, "cannot load the plug-in '" + bundle + "': " + error);
  return module;
}

std::string seconds(double s) {
  return s < 1.0 ? formatNumber(s * 1000.0) + " ms" : formatNumber(s) + " s";
}

// The parameter's plain value through the controller's own mapping, in the unit the tool speaks
// of. Not the controller's value text: that one truncates to two decimals, so the 1000 a user asked
// for would read 999.99.
std::string rateText(const PluginInstance& instance, const ParameterDescription& p,
                     double normalized) {
  char text[32];
  snprintf(text, sizeof text, "%.6g", instance.toPlain(p.id, normalized));
  return text;
}

std::string rateUnits(const ParameterDescription& p) {
  return p.units.empty() ? "units/s" : p.units;
}

// A plain value for the parameter, refused unless the controller maps it into 0 to 1.
double normalizedRate(const PluginInstance& instance, const ParameterDescription& p, double plain,
                      const std::string& option) {
  const double normalized = instance.toNormalized(p.id, plain);
  if (!(normalized >= 0.0 && normalized <= 1.0)) {
    throw RenderError(exitUsage, option + " " + formatNumber(plain) + " is outside the range of " +
                                     p.shortTitle + ", " +
                                     formatNumber(instance.toPlain(p.id, 0.0)) + " to " +
                                     formatNumber(instance.toPlain(p.id, 1.0)));
  }
  return normalized;
}

int run(const RenderOptions& o) {
  HostApplication host;
  if (o.info) {
    std::unique_ptr<loader::LoadedModule> module = openModule(o.plugin);
    printModuleInfo(*module, o.plugin, host, stdout);
    return exitOk;
  }

  // Input first: nothing is loaded or created for a render that cannot start.
  std::unique_ptr<AudioSource> source;
  int inputFormat = 0;
  if (o.generated) {
    source = std::make_unique<SignalGenerator>(o.signal);
  } else {
    auto reader = std::make_unique<AudioFileReader>(o.input);
    inputFormat = reader->format();
    source = std::move(reader);
  }
  const double sampleRate = source->sampleRate();
  const double duration = static_cast<double>(source->frames()) / sampleRate;
  if (source->frames() <= 0) throw RenderError(exitUsage, "--duration is shorter than one sample");

  if (!o.output.empty() && !o.generated && sameFile(o.input, o.output)) {
    throw RenderError(exitOutput,
                      "the output '" + o.output + "' is the input file; choose another name");
  }
  if (!o.plot.empty() && !o.generated && sameFile(o.input, o.plot)) {
    throw RenderError(exitOutput,
                      "the plot '" + o.plot + "' is the input file; choose another name");
  }
  if (!o.output.empty() && !o.plot.empty() && (o.output == o.plot || sameFile(o.output, o.plot))) {
    throw RenderError(
        exitOutput, "the output and the plot are both '" + o.plot + "'; give them different names");
  }
  // Found before the render rather than at its end, when the finished file cannot take its place.
  for (const std::string* target : {&o.output, &o.plot}) {
    if (!target->empty() && isFolder(*target))
      throw RenderError(exitOutput, "'" + *target + "' names a folder, not a file");
  }
  int format = 0;
  if (!o.output.empty()) {
    format = chooseOutputFormat({o.format, o.sampleFormat, inputFormat, o.output,
                                 source->channels(), static_cast<int>(sampleRate)});
    format = fitFormatToLength(format, source->channels(), source->frames());
  }
  for (const AutomationPoint& p : o.automation) {
    if (llround(p.seconds * sampleRate) >= source->frames()) {
      throw RenderError(exitUsage, "--automate: " + formatNumber(p.seconds) +
                                       " s is not before the end of the audio (" +
                                       formatNumber(duration) + " s)");
    }
  }
  int64_t plotStart = 0, plotFrames = 0;
  if (!o.plot.empty()) {
    if (o.plotStart >= duration) {
      throw RenderError(exitUsage, "--plot-window starts after the end of the audio (" +
                                       formatNumber(duration) + " s)");
    }
    // Clamped while still in seconds: a length of 1e300 has no sample count.
    const double length = std::min(o.plotLength, duration - o.plotStart);
    plotStart = llround(o.plotStart * sampleRate);
    plotFrames = std::min<int64_t>(llround(length * sampleRate), source->frames() - plotStart);
    if (plotFrames < 1) throw RenderError(exitUsage, "--plot-window is shorter than one sample");
  }

  // One instance per channel: the plug-in is mono. The module outlives its instances.
  std::unique_ptr<loader::LoadedModule> module = openModule(o.plugin);
  const ProcessorClass processorClass = findProcessorClass(module->factory());
  std::vector<std::unique_ptr<PluginInstance>> instances;
  for (int c = 0; c < source->channels(); ++c) {
    instances.push_back(std::make_unique<PluginInstance>(module->factory(), processorClass, host));
  }
  PluginInstance& first = *instances.front();

  ParameterDescription parameter;
  const bool hasParameter = first.automatableParameter(&parameter);
  const bool driven = o.rate || o.normalized || !o.automation.empty();
  if (driven && !hasParameter) throw RenderError(exitPlugin, "the plug-in has no parameter to set");
  std::vector<ScheduledChange> changes;
  double initial = hasParameter ? first.currentNormalized(parameter.id) : 0.0;
  if (o.rate) initial = normalizedRate(first, parameter, *o.rate, "--rate");
  if (o.normalized) initial = *o.normalized;
  // The starting value goes in as a change at the very first sample, ahead of any automation
  // point there, which then wins.
  if (o.rate || o.normalized) changes.push_back({0, initial});
  for (const AutomationPoint& p : o.automation) {
    changes.push_back(
        {llround(p.seconds * sampleRate), normalizedRate(first, parameter, p.rate, "--automate")});
  }
  AutomationSchedule schedule(parameter.id, changes);

  for (auto& instance : instances) instance->start(sampleRate, o.block);

  // Outputs are reserved before the work starts, so an unwritable folder fails at once.
  std::unique_ptr<AudioFileWriter> writer;
  if (!o.output.empty()) {
    writer = std::make_unique<AudioFileWriter>(o.output, format, source->channels(),
                                               static_cast<int>(sampleRate));
  }
  std::unique_ptr<PendingFile> plotFile;
  if (!o.plot.empty()) plotFile = std::make_unique<PendingFile>(o.plot);

  ProgressBar progress(stderr, !o.quiet && isatty(STDERR_FILENO), source->frames(), sampleRate);
  RenderJob job;
  job.source = source.get();
  job.writer = writer.get();
  job.instances = &instances;
  job.schedule = changes.empty() ? nullptr : &schedule;
  job.block = o.block;
  if (plotFile != nullptr) {
    job.plotStart = plotStart;
    job.plotFrames = plotFrames;
    job.plotColumns = plotColumns();
  }
  job.progress = &progress;
  job.stop = &stopRequested;
  RenderResult result = runRender(job);
  progress.finish();

  if (writer != nullptr) writer->close();
  if (plotFile != nullptr) {
    PlotData plot;
    plot.sampleRate = sampleRate;
    plot.startSeconds = static_cast<double>(job.plotStart) / sampleRate;
    plot.input = std::move(result.plotInput);
    plot.output = std::move(result.plotOutput);
    if (hasParameter) {
      // Points in time order, as the schedule delivered them; those at the very first sample set
      // the rate the title starts from.
      const std::vector<ScheduledChange>& points = schedule.changes();
      double start = initial;
      size_t i = (o.rate || o.normalized) ? 1 : 0;
      for (; i < points.size() && points[i].sample == 0; ++i) start = points[i].normalized;
      plot.title = (parameter.shortTitle.empty() ? parameter.title : parameter.shortTitle) + " " +
                   rateText(first, parameter, start) + " " + rateUnits(parameter);
      int shown = 0;
      for (; i < points.size(); ++i) {
        const double at = static_cast<double>(points[i].sample) / sampleRate;
        const std::string value = rateText(first, parameter, points[i].normalized);
        if (shown < 3) plot.title += (shown == 0 ? ", then " : ", ") + value + " at " + seconds(at);
        if (shown == 3) plot.title += ", …";
        ++shown;
        plot.markers.push_back({at, "→ " + value});
      }
      if (shown == 0) {
        char step[64];
        snprintf(step, sizeof step, " (at most %.4g per sample)",
                 first.toPlain(parameter.id, start) / sampleRate);
        plot.title += step;
      }
    }
    plot.subtitle = "Input: " + source->describe() + "  ·  block " + std::to_string(o.block) +
                    "  ·  " + processorClass.name;
    writePlot(plotFile->path(), o.plot, plot);
  }
  if (writer != nullptr) writer->commit();
  if (plotFile != nullptr) plotFile->commit();
  return exitOk;
}

}  // namespace

}  // namespace render

int main(int argc, char** argv) {
  int exitCode = render::exitOk;
  const std::optional<render::RenderOptions> options =
      render::parseOptions(argc, argv, render::defaultBundle(RATEBOUND_DEFAULT_BUNDLE), &exitCode);
  if (!options) return exitCode;

  struct sigaction action {};
  action.sa_handler = render::requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  try {
    return render::run(*options);
  } catch (const render::RenderError& e) {
    fprintf(stderr, "ratebound-render: %s\n", e.what());
    return e.code();
  } catch (const std::exception& e) {
    fprintf(stderr, "ratebound-render: %s\n", e.what());
    return render::exitOutput;
  }
}
