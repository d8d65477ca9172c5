// ratebound-render renders through the real bundle: its output must be the limiter's exact ramps,
// automation must reach the plug-in in the block that contains it, and files, plots and the
// scanner report must come out as a user expects.
#include <gtest/gtest.h>
#include <math.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "dsp/slew_limiter.h"
#include "tests/support/render_tool.h"

namespace rendertest {
namespace {

constexpr int sampleRate = 48000;

uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

std::vector<float> square(int64_t frames, double frequency, float amplitude) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int64_t n = 0; n < frames; ++n) {
    const double cycles = static_cast<double>(n) * frequency / sampleRate;
    s[static_cast<size_t>(n)] = cycles - floor(cycles) < 0.5 ? amplitude : -amplitude;
  }
  return s;
}

struct RateChange {
  int64_t sample;
  float rate;
};

// The plug-in as a host sees it: block by block, a change stamped at a block's first sample
// governs that block, one stamped later in the block governs the blocks after it.
std::vector<float> limited(const std::vector<float>& in, int block, float rate,
                           std::vector<RateChange> changes = {}) {
  slewLimCoeffs c;
  slewLimState s;
  slewLimSetSampleRate(&c, static_cast<float>(sampleRate));
  slewLimSetMaxRate(&c, rate);
  slewLimUpdateCoeffs(&c);
  slewLimResetState(&s);
  std::vector<float> out(in.size());
  for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
    const int32_t n =
        static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.size() - start));
    const RateChange* first = nullptr;
    const RateChange* last = nullptr;
    for (const RateChange& change : changes) {
      if (change.sample >= static_cast<int64_t>(start) &&
          change.sample < static_cast<int64_t>(start) + n) {
        if (first == nullptr) first = &change;
        last = &change;
      }
    }
    if (first != nullptr && first->sample == static_cast<int64_t>(start))
      slewLimSetMaxRate(&c, first->rate);
    slewLimProcess(&c, &s, in.data() + start, out.data() + start, n);
    if (last != nullptr && last->sample > static_cast<int64_t>(start))
      slewLimSetMaxRate(&c, last->rate);
  }
  return out;
}

void expectSameBits(const std::vector<float>& expected, const std::vector<float>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(bits(expected[i]), bits(actual[i]))
        << "sample " << i << ": " << expected[i] << " vs " << actual[i];
  }
}

TEST(RenderTool, SquareBecomesTrapezoidWithRampsOfRateOverSampleRate) {
  ScratchFolder folder;
  const ToolRun run =
      runTool(folder.path(), {"--signal", "square", "--frequency", "20", "--amplitude", "0.5",
                              "--duration", "0.1", "--rate", "100", "out.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar or chatter when standard error is not a terminal";
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.wav"});

  const Audio out = readAudio(folder / "out.wav");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(out.info.samplerate, sampleRate);
  EXPECT_EQ(out.info.channels, 1);
  ASSERT_EQ(out.info.frames, 4800);

  const std::vector<float> in = square(4800, 20.0, 0.5f);
  expectSameBits(limited(in, 512, 100.0f), out.samples);

  // The closed form: up from 0 by 100 / 48000 per sample, 240 samples to reach 0.5; at the
  // falling edge (sample 1200) down by the same step for 480 samples to -0.5.
  const float step = 100.0f * (1.0f / 48000.0f);
  EXPECT_EQ(out.samples[0], step);
  for (int k = 1; k < 240; ++k) EXPECT_NEAR(out.samples[k] - out.samples[k - 1], step, 1e-6) << k;
  for (int k = 240; k < 1200; ++k) ASSERT_EQ(out.samples[k], 0.5f) << k;
  for (int k = 1200; k < 1680; ++k)
    EXPECT_NEAR(out.samples[k - 1] - out.samples[k], step, 1e-6) << k;
  for (int k = 1680; k < 2400; ++k) ASSERT_EQ(out.samples[k], -0.5f) << k;
}

struct AutomationCase {
  const char* name;
  const char* automate;
  const char* block;
  int64_t pointSample;
  int64_t firstFastSample;  // the first sample limited by the new rate
};

void PrintTo(const AutomationCase& k, std::ostream* os) { *os << k.name; }

class RenderAutomation : public ::testing::TestWithParam<AutomationCase> {};

TEST_P(RenderAutomation, NewRateGovernsFromTheBlockAfterThePoint) {
  const AutomationCase& c = GetParam();
  ScratchFolder folder;
  // A 1 Hz square stays at +0.5 for the whole render, so the output is one long ramp, which
  // the new rate makes ten times steeper.
  const ToolRun run = runTool(
      folder.path(), {"--signal", "square", "--frequency", "1", "--duration", "0.1", "--rate", "10",
                      "--automate", c.automate, "--block", c.block, "out.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Audio out = readAudio(folder / "out.wav");
  ASSERT_TRUE(out.ok);

  const std::vector<float> in(4800, 0.5f);
  expectSameBits(limited(in, atoi(c.block), 10.0f, {{c.pointSample, 100.0f}}), out.samples);
  const double slow = 10.0 / sampleRate, fast = 100.0 / sampleRate;
  for (int64_t k = 1; k < c.firstFastSample; ++k)
    ASSERT_NEAR(out.samples[k] - out.samples[k - 1], slow, 1e-6) << k;
  for (int64_t k = c.firstFastSample; k < c.firstFastSample + 20; ++k) {
    ASSERT_NEAR(out.samples[k] - out.samples[k - 1], fast, 1e-6) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, RenderAutomation,
    ::testing::Values(
        // 0.03 s is sample 1440, offset 416 of block 2: the plug-in takes it after that block.
        AutomationCase{"InsideABlock", "0.03:100", "512", 1440, 1536},
        // Exactly on a block's first sample: it governs that block.
        AutomationCase{"OnABlockStart", "0.021333333333333333:100", "512", 1024, 1024},
        // The same time with smaller blocks: block 14 starts at 1400, so the change lands at 1500.
        AutomationCase{"InsideASmallerBlock", "0.03:100", "100", 1440, 1500}),
    [](const ::testing::TestParamInfo<AutomationCase>& info) {
      return std::string(info.param.name);
    });

TEST(RenderTool, MultiChannelFileGetsOneInstancePerChannelAndKeepsOrChangesFormat) {
  const struct {
    int inputFormat;
    std::vector<std::string> extra;
    const char* output;
    int outputFormat;
    double tolerance;
  } cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, "out.snd", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       {},
       "out.snd",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       1.0 / 16384},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {"--format", "flac"},
       "out.snd",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       1.0 / 4e6},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
       {"--format", "wav", "--sample-format", "float"},
       "out.snd",
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       1.0 / 4e6},
      // By the output's name: FLAC holds no float, so it takes its own 24 bits; WAV keeps them.
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {},
       "out.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       1.0 / 4e6},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
       {},
       "out.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       1.0 / 4e6},
      // --format wins over the name.
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {"--format", "wav"},
       "out.flac",
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputFormat);
    ScratchFolder folder;
    // Opposite squares in the two channels: they must not share one limiter state.
    const std::vector<float> left = square(3000, 80.0, 0.5f);
    std::vector<float> stereo;
    for (float v : left) stereo.push_back(v), stereo.push_back(-0.25f * v);
    ASSERT_TRUE(writeAudio(folder / "in.snd", c.inputFormat, 44100, 2, stereo));
    const Audio in = readAudio(folder / "in.snd");
    ASSERT_TRUE(in.ok);

    std::vector<std::string> args{"--rate", "1000", "in.snd", c.output};
    args.insert(args.begin(), c.extra.begin(), c.extra.end());
    const ToolRun run = runTool(folder.path(), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio out = readAudio(folder / c.output);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.info.format, c.outputFormat);
    EXPECT_EQ(out.info.samplerate, 44100);
    ASSERT_EQ(out.info.channels, 2);
    for (int ch = 0; ch < 2; ++ch) {
      // The reference runs at 44100 Hz here, so build it with its own coefficients.
      slewLimCoeffs k;
      slewLimState s;
      slewLimSetSampleRate(&k, 44100.0f);
      slewLimSetMaxRate(&k, 1000.0f);
      slewLimResetState(&s);
      const std::vector<float> x = in.channel(ch);
      std::vector<float> expected(x.size());
      slewLimProcess(&k, &s, x.data(), expected.data(), static_cast<int32_t>(x.size()));
      const std::vector<float> y = out.channel(ch);
      ASSERT_EQ(y.size(), expected.size());
      for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], c.tolerance) << "channel " << ch << " sample " << i;
    }
  }
}

TEST(RenderTool, InfoShowsWhatTheModuleReports) {
  ScratchFolder folder;
  const ToolRun run = runTool(folder.path(), {"--info"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* expected : {
           "vendor        Kelvaris",
           "\"Quillstone slew-rate limiter example\"",
           "category       Audio Module Class",
           "class ID       4A6D5E64248C445B985E807E03356D44",
           "category       Component Controller Class",
           "audio input   0: \"Input\", 1 channel, main, active by default",
           "audio output  0: \"Output\", 1 channel, main, active by default",
           "Processing: samples 32-bit, latency 0 samples, tail 0 samples",
           "\"Maximumm rate\" (short \"Max rate\"), ID 0x409f3d73",
           "range         1.00 to 10000.00, continuous",
           "default       10000.00 (normalized 1)",
           "flags         1 (automatable)",
           "0.5 -> \"100.00\"",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                         << run.out;
  }
  EXPECT_TRUE(folder.entries().empty());
}

TEST(RenderTool, FindsTheBundleBesideAnInstalledToolOrTakesTheOneItWasBuiltWith) {
  ScratchFolder folder;
  mkdir((folder / "bin").c_str(), 0755);
  const std::string tool = folder / "bin/ratebound-render";
  std::filesystem::copy_file(RENDER_TOOL, tool);
  // Not installed: the build tree's bundle; a trailing slash, as tab completion leaves it, is no
  // obstacle either.
  ToolRun run = runProgram(tool, folder.path(), {"--info"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = runTool(folder.path(), {"--info", "--plugin", std::string(RENDER_BUNDLE) + "/"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Installed: <prefix>/lib/vst3/ratebound.vst3 is the one it loads, here a broken one.
  std::filesystem::create_directories(folder / "lib/vst3/ratebound.vst3/Contents/x86_64-linux");
  writeText(folder / "lib/vst3/ratebound.vst3/Contents/x86_64-linux/ratebound.so", "not an ELF");
  run = runProgram(tool, folder.path(), {"--info"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("/lib/vst3/ratebound.vst3'"), std::string::npos) << run.err;
}

// The width and height in a PNG's header chunk, which follows the 8-byte signature.
bool pngSize(const std::string& path, uint32_t* width, uint32_t* height) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[24];
  const bool ok = fread(head, 1, sizeof head, f) == sizeof head &&
                  memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(head + 12, "IHDR", 4) == 0;
  fclose(f);
  *width = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
  *height = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
  return ok;
}

TEST(RenderTool, PlotsArePngOrSvgPicturesBesideTheAudio) {
  ScratchFolder folder;
  ToolRun run =
      runTool(folder.path(), {"--signal", "sine", "--duration", "0.2", "--automate", "0.05:50",
                              "--plot", "plot.png", "--plot-window", "0:0.1", "out.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(pngSize(folder / "plot.png", &width, &height));
  EXPECT_EQ(width, 1200u);
  EXPECT_EQ(height, 640u);

  // Plot only, as SVG: no audio file is needed.
  run = runTool(folder.path(), {"--signal", "noise", "--plot", "noise.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  FILE* f = fopen((folder / "noise.svg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[256] = {};
  EXPECT_GT(fread(head, 1, sizeof head - 1, f), 0u);
  fclose(f);
  EXPECT_NE(strstr(head, "<svg"), nullptr) << head;

  // A window longer than the audio draws all of it.
  run = runTool(folder.path(), {"--signal", "sine", "--duration", "2", "--plot", "all.png",
                                "--plot-window", "0:1e300"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folder.entries(),
            (std::vector<std::string>{"all.png", "noise.svg", "out.wav", "plot.png"}));
}

// Runs the tool on a terminal for a render far too long to finish, and interrupts it after
// `wait` or as soon as `until` appears. Returns everything the terminal showed.
std::string interruptOnTerminal(const std::string& folder, std::vector<std::string> args,
                                const char* until, std::chrono::milliseconds wait, int* exitCode) {
  std::vector<std::string> argvStrings{RENDER_TOOL};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  std::string screen;
  bool interrupted = false;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (!interrupted && (std::chrono::steady_clock::now() - start > wait ||
                         (until != nullptr && screen.find(until) != std::string::npos))) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[512];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;  // the child is gone
      screen.append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return screen;
}

TEST(RenderTool, LongRenderShowsProgressOnATerminalAndLeavesNothingWhenInterrupted) {
  ScratchFolder folder;
  int exitCode = -1;
  const std::string screen = interruptOnTerminal(
      // Vorbis is slow to encode and small, so the render writes little before it is stopped.
      folder.path(),
      {"--signal", "noise", "--duration", "86400", "--sample-rate", "8000", "--plot", "p.png",
       "out.ogg"},
      "%", std::chrono::seconds(20), &exitCode);
  EXPECT_EQ(exitCode, 130) << screen;
  EXPECT_NE(screen.find("%  "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" s of 86400.0 s"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[K"), std::string::npos) << "the bar is erased before the message";
  EXPECT_NE(screen.find("ratebound-render: interrupted"), std::string::npos) << screen;
  EXPECT_TRUE(folder.entries().empty()) << "no partial output or plot";
}

TEST(RenderTool, QuietKeepsTheTerminalFreeOfProgress) {
  ScratchFolder folder;
  int exitCode = -1;
  const std::string screen =
      interruptOnTerminal(folder.path(),
                          {"--quiet", "--signal", "noise", "--duration", "86400", "--sample-rate",
                           "8000", "--plot", "p.png"},
                          nullptr, std::chrono::milliseconds(1500), &exitCode);
  EXPECT_EQ(exitCode, 130);
  EXPECT_EQ(screen.find('%'), std::string::npos) << screen;
  EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace rendertest
