/*
 * Turns the command line into a RenderOptions record in two passes. First CLI11 sorts the
 * arguments, storing numbers as raw text; then number, wholeNumber, parseWindow and
 * parseAutomation convert that text, and the combinations of files and options are checked. The
 * second pass reports a mistake by throwing RenderError, which parseOptions catches itself, so the
 * caller sees just an empty result and an exit code. Values that were not given leave the defaults
 * of RenderOptions in place.
 */
#include "host/render/options.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>

#include "host/render/audio_format.h"
#include "host/render/exit_codes.h"
#include "host/render/number_format.h"
#include "host/render/paths.h"
#include "host/render/plot.h"

#ifndef RATEBOUND_VERSION
// Stands in when the build defines no version, so that --version still has something to print.
#define RATEBOUND_VERSION "unknown"
#endif

namespace render {

namespace {

constexpr const char* description =
    "Runs audio through the ratebound slew-rate limiter, a VST3 plug-in, exactly as a DAW would,\n"
    "and writes the result. The limiter lets each output sample move away from the previous one "
    "by\n"
    "at most RATE / sample rate, so sudden jumps turn into straight ramps. Use an audio file as "
    "the\n"
    "input, or one of the built-in test signals; add --plot to see input and output as a "
    "picture.\n";

constexpr const char* footer =
    "Examples:\n"
    "  ratebound-render --rate 500 drums.wav drums-slewed.wav\n"
    "  ratebound-render --signal square --frequency 20 --rate 100 --plot square.png out.wav\n"
    "  ratebound-render --signal sine --automate 0:10,0.5:10000 --plot-window 0:1 --plot sweep.png "
    "out.wav\n"
    "  ratebound-render --info\n"
    "\n"
    "Without --format, an OUTPUT name ending in another format's extension (out.flac for a WAV\n"
    "input) selects that format, keeping the input's sample encoding where it can hold it.\n"
    "\n"
    "Exit status: 0 done; 1 bad options, or an output too long for its format; 2 the input\n"
    "cannot be read; 3 the plug-in does not load or refuses the setup; 4 the output or plot\n"
    "cannot be written (it is the input, a folder, or in a missing folder); 130 interrupted.\n"
    "On any failure no output file is left behind.";

// Replaces two parts of CLI11's help page. The two positionals are both optional to CLI11, so a
// usage line derived from them could not show the three ways to call the tool.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " [OPTIONS] INPUT [OUTPUT]\n       " + name +
           " [OPTIONS] --signal KIND [OUTPUT]\n       " + name +
           " --info [--plugin BUNDLE]\nOUTPUT may be left out when --plot is given.\n";
  }
  // Selects the positionals that have a group, since CLI11 uses an empty group name to hide an
  // option, and lists them under the heading "Files".
  std::string make_positionals(const CLI::App* app) const override {
    return make_group("Files", true, app->get_options([](const CLI::Option* option) {
      return option->get_positional() && !option->get_group().empty();
    }));
  }
};

// Every number on the command line is read here rather than by CLI11, so that a mistake is told
// the way a musician would put it, and so that nan and inf, which strtod accepts, are refused.
double number(const std::string& option, const std::string& text) {
  // strtod leaves end at the first character it cannot use, so "12x" stops at the x and is
  // refused. Empty text needs its own test: there end points at the terminator, which would look
  // like a complete number.
  char* end = nullptr;
  const double value = strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0')
    throw RenderError(exitUsage, option + " " + text + " is not a number");
  // Also catches overflow: strtod turns 1e999 into infinity.
  if (!isfinite(value))
    throw RenderError(exitUsage, option + " " + text + " is not a finite number");
  return value;
}

// Both bounds are allowed values. The message repeats the text as typed and prints the bounds
// through formatNumber, so 65536.0 reads as 65536.
double number(const std::string& option, const std::string& text, double lowest, double highest) {
  const double value = number(option, text);
  if (!(value >= lowest && value <= highest)) {
    throw RenderError(exitUsage, option + " " + text + " is outside the range " +
                                     formatNumber(lowest) + " to " + formatNumber(highest));
  }
  return value;
}

// Goes through double, so "5e2" is accepted as 500 while "512.5" is refused. The range check comes
// first and has int bounds, so the cast at the end cannot overflow.
int wholeNumber(const std::string& option, const std::string& text, int lowest, int highest) {
  const double value = number(option, text, lowest, highest);
  if (value != floor(value))
    throw RenderError(exitUsage, option + " " + text + " is not a whole number");
  return static_cast<int>(value);
}

// Splits "0:0.02" at the first colon into 0 and 0.02. In "1:2:3" the second part is "2:3", where
// strtod stops at the colon, so it is refused. The outputs may already be written when this
// returns false, so a caller must not use them then. Signs are not checked here; parseOptions does
// that.
bool parseWindow(const std::string& text, double* start, double* length) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  char* end = nullptr;
  *start = strtod(a.c_str(), &end);
  // The start is checked before end is reused for the length.
  if (a.empty() || *end != '\0' || !isfinite(*start)) return false;
  *length = strtod(b.c_str(), &end);
  return !b.empty() && *end == '\0' && isfinite(*length);
}

}  // namespace

// Writes *exitCode only when it returns nothing; with a record returned, the caller's value is
// untouched.
std::optional<RenderOptions> parseOptions(int argc, char** argv, const std::string& defaultPlugin,
                                          int* exitCode) {
  RenderOptions o;
  // Set before parsing because --plugin is bound straight to this field: without the option, the
  // default simply stays.
  o.plugin = defaultPlugin;
  std::string first, second;  // INPUT and OUTPUT, or with --signal only OUTPUT
  std::string signalName;
  // Kept as text so that number and wholeNumber can do the reading and word the errors. For
  // duration, sampleRate, frequency, amplitude and block, empty text means the option was not
  // given.
  std::string duration, sampleRate, frequency, amplitude, rate, normalized, block;
  std::vector<std::string> automation;
  std::string window;

  CLI::App app(description, "ratebound-render");
  app.formatter(std::make_shared<UsageFormatter>());
  app.get_formatter()->column_width(34);
  app.footer(footer);
  app.set_version_flag("--version", std::string("ratebound-render ") + RATEBOUND_VERSION);
  // Surplus files and unknown options are reported below, in words of our own.
  app.allow_extras();

  // The option text replaces the type name CLI11 would print after the name; a blank leaves the
  // name alone.
  app.add_option("INPUT", first,
                 "Audio file to run through the plug-in (WAV, FLAC,\nAIFF, Ogg, ...)")
      ->option_text(" ");
  app.add_option("OUTPUT", second,
                 "Where to write the result; by its name (.wav, .flac,\n"
                 ".aiff, .ogg, .caf, .w64, .au) it may take another\n"
                 "format than the input's")
      ->option_text(" ");

  const char* source = "Test signal (instead of an input file)";
  // The pointer is kept for two uses: the options below name it in needs(), and its count later
  // decides between a generated and a file input.
  CLI::Option* signal =
      app.add_option("--signal", signalName,
                     "Generate the input: square, sine, noise, sine+noise\nor impulse")
          ->option_text("KIND")
          ->group(source);
  // needs() makes CLI11 raise a parse error when this is given without --signal, so the second
  // pass need not look for that case.
  app.add_option("--duration", duration, "Length in seconds (default 1)")
      ->option_text("SECONDS")
      ->needs(signal)
      ->group(source);
  app.add_option("--sample-rate", sampleRate, "Sample rate in Hz (default 48000)")
      ->option_text("HZ")
      ->needs(signal)
      ->group(source);
  app.add_option("--frequency", frequency,
                 "Frequency in Hz, or clicks per second for impulse\n(default 100)")
      ->option_text("HZ")
      ->needs(signal)
      ->group(source);
  app.add_option("--amplitude", amplitude, "Peak level, 0 to 1 (default 0.5)")
      ->option_text("LEVEL")
      ->needs(signal)
      ->group(source);

  const char* limiter = "Limiter";
  CLI::Option* rateOption =
      app.add_option("--rate", rate,
                     "Max rate in units per second, 1 to 10000\n(default: the plug-in's, 10000)")
          ->option_text("UNITS")
          ->group(limiter);
  CLI::Option* normalizedOption =
      app.add_option("--normalized", normalized, "The max rate as a host's 0 to 1 parameter value")
          ->option_text("VALUE")
          ->group(limiter);
  // The exclusion works both ways in CLI11, so o.rate and o.normalized are never both set.
  rateOption->excludes(normalizedOption);
  // An option bound to a vector would otherwise take the arguments after it as further values, and
  // in "--automate 0:10 out.wav" would swallow the file name. With extra arguments off, each use
  // takes one value, and repeated uses add to the list.
  app.add_option("--automate", automation,
                 "Change the rate while rendering: at TIME seconds to\n"
                 "RATE units per second. A change reaches the plug-in\n"
                 "in the block that contains it, as in a DAW")
      ->option_text("TIME:RATE[,...]")
      ->allow_extra_args(false)
      ->group(limiter);
  app.add_option("--block", block,
                 "Block size in samples, like a DAW's buffer size,\n1 to 65536 (default 512)")
      ->option_text("N")
      ->group(limiter);
  app.add_option("--plugin", o.plugin,
                 "The VST3 bundle to load (default: the installed one\n"
                 "beside this tool, else the one built with it)")
      ->option_text("BUNDLE")
      ->group(limiter);

  const char* out = "Output";
  app.add_option("--format", o.format,
                 std::string("File format: ") + containerNames() +
                     "\n(default: by OUTPUT's name, else the input's)")
      ->option_text("FORMAT")
      ->group(out);
  app.add_option(
         "--sample-format", o.sampleFormat,
         std::string("Sample encoding: ") + encodingNames() + "\n(default: the input's, or float)")
      ->option_text("ENCODING")
      ->group(out);
  app.add_option("--plot", o.plot,
                 "Also draw input and output into a picture\n(a .png or .svg file)")
      ->option_text("FILE")
      ->group(out);
  app.add_option("--plot-window", window,
                 "The stretch of time to draw, in seconds\n(default 0:0.02, the first 20 ms)")
      ->option_text("START:LENGTH")
      ->group(out);
  app.add_flag(
         "--quiet,-q", o.quiet,
         "No progress bar (it only shows on a terminal,\nfor renders that take over a second)")
      ->group(out);
  app.add_flag("--info", o.info, "Show what the plug-in reports about itself, then stop")
      ->group(out);

  // ArgumentMismatch derives from ParseError, so its handler has to stand first or it would never
  // be reached.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 says "--rate: 1 required TEXT missing".
    const std::string what = e.what();
    // Keeps what precedes the colon, here "--rate". Without a colon, find gives npos and the whole
    // message is printed.
    fprintf(stderr, "ratebound-render: %s needs a value (see --help)\n",
            what.substr(0, what.find(':')).c_str());
    *exitCode = exitUsage;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports --help and --version by throwing, with exit code 0. app.exit prints the
    // requested text and returns that code.
    if (e.get_exit_code() == 0) {
      *exitCode = app.exit(e);
      return std::nullopt;
    }
    fprintf(stderr, "ratebound-render: %s (see --help)\n", e.what());
    *exitCode = exitUsage;
    return std::nullopt;
  }

  try {
    // allow_extras let unknown options through together with surplus files. A leading dash tells
    // them apart; a lone "-" is counted as a file.
    for (const std::string& extra : app.remaining()) {
      if (extra.size() > 1 && extra[0] == '-') {
        throw RenderError(exitUsage, "unknown option " + extra + " (see --help)");
      }
    }
    // Positionals that were given, in order. Empty ones are skipped, so files[0] is the first real
    // name.
    std::vector<std::string> files;
    for (const std::string* f : {&first, &second}) {
      if (!f->empty()) files.push_back(*f);
    }
    const size_t surplus = app.remaining().size();

    o.plugin = withoutTrailingSlashes(o.plugin);
    // The settings from here to the plot name are converted before --info returns, so a malformed
    // value is refused even when only information is asked for.
    if (rateOption->count() > 0) o.rate = number("--rate", rate);
    if (normalizedOption->count() > 0) o.normalized = number("--normalized", normalized, 0.0, 1.0);
    if (!block.empty()) o.block = wholeNumber("--block", block, 1, 65536);
    // Points from several --automate options are joined in the order given on the command line.
    for (const std::string& text : automation) {
      for (const AutomationPoint& p : parseAutomation(text)) o.automation.push_back(p);
    }
    if (!window.empty()) {
      // parseWindow accepts "-1:2" and "0:0" as numbers; the sign tests here refuse them. A length
      // of zero would leave no stretch of time to draw.
      if (!parseWindow(window, &o.plotStart, &o.plotLength) || !(o.plotStart >= 0.0) ||
          !(o.plotLength > 0.0)) {
        throw RenderError(exitUsage, "--plot-window: '" + window +
                                         "' is not START:LENGTH in seconds, "
                                         "with START 0 or more and LENGTH above 0");
      }
    }
    if (!o.plot.empty() && !isPlotName(o.plot)) {
      throw RenderError(exitUsage, "--plot: '" + o.plot + "' must end in .png or .svg");
    }
    // Returns before the input and output rules below, which would otherwise demand files that
    // --info does not use.
    if (o.info) {
      if (!files.empty() || surplus > 0) throw RenderError(exitUsage, "--info takes no files");
      return o;
    }
    o.generated = signal->count() > 0;
    if (o.generated) {
      if (!signalKindFromName(signalName, &o.signal.kind)) {
        throw RenderError(exitUsage, "--signal " + signalName +
                                         " is not one of square, sine, noise, sine+noise, impulse");
      }
      if (!duration.empty()) o.signal.seconds = number("--duration", duration, 1e-6, 86400.0);
      // Whole hertz: audio files store no fraction.
      if (!sampleRate.empty())
        o.signal.sampleRate = wholeNumber("--sample-rate", sampleRate, 1000, 768000);
      // The upper bound is half the highest sample rate accepted above, 768000. The tighter limit
      // for the chosen rate follows below.
      if (!frequency.empty()) o.signal.frequency = number("--frequency", frequency, 1e-3, 384000.0);
      if (!amplitude.empty()) o.signal.amplitude = number("--amplitude", amplitude, 0.0, 1.0);
      // Compared only once both values are settled, so a default on either side counts too. With
      // --sample-rate 1000, a frequency of 500 passes and 600 is refused.
      if (o.signal.frequency > o.signal.sampleRate / 2) {
        throw RenderError(exitUsage, "--frequency must be at most half the sample rate");
      }
      // With --signal the first positional holds the OUTPUT, although CLI11 stored it as INPUT; a
      // second file has no meaning.
      if (files.size() + surplus > 1)
        throw RenderError(exitUsage, "with --signal give only the OUTPUT file");
      if (!files.empty()) o.output = files[0];
    } else {
      if (files.empty())
        throw RenderError(exitUsage, "give INPUT and OUTPUT files, or --signal KIND OUTPUT");
      if (surplus > 0) {
        throw RenderError(exitUsage, "too many files: give one INPUT and one OUTPUT");
      }
      // A single file is the input. The output then stays empty, which the check below accepts
      // only together with --plot.
      o.input = files[0];
      if (files.size() > 1) o.output = files[1];
    }
    if (o.output.empty() && o.plot.empty())
      throw RenderError(exitUsage, "give an OUTPUT file, or --plot");
  } catch (const RenderError& e) {
    // The exception carries its own exit code, so an error thrown by parseAutomation keeps the
    // code it was raised with.
    fprintf(stderr, "ratebound-render: %s\n", e.what());
    *exitCode = e.code();
    return std::nullopt;
  }
  return o;
}

}  // namespace render
