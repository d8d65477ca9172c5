// The LV2 bundle rendered by lilv's own lv2apply, as a user runs it: test signals written to a
// float WAV file, run through the plug-in at a sample rate and a control value, and the output
// compared bit for bit with the reference loop, and with the VST3 module's render of the demo.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "dsp/slew_limiter_reference.h"
#include "host/render/signal_generator.h"
#include "tests/support/render_tool.h"

namespace {

using rendertest::Audio;
using rendertest::ScratchFolder;

// The bundle this build made, or the one RATEBOUND_TEST_LV2_BUNDLE names (the release's).
std::string bundlePath() {
  const char* other = getenv("RATEBOUND_TEST_LV2_BUNDLE");
  return other && *other ? other : RATEBOUND_LV2_BUNDLE_DIR;
}

constexpr const char* pluginUri = "https://kelvaris.example/plugins/ratebound";
constexpr int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// lilv's search path holding this one bundle and nothing else, so that lv2apply can only load it.
class Lv2Apply {
 public:
  Lv2Apply() {
    const std::string searched = scratch_ / "lv2";
    mkdir(searched.c_str(), 0755);
    EXPECT_EQ(symlink(bundlePath().c_str(), (searched + "/ratebound.lv2").c_str()), 0);
    setenv("LV2_PATH", searched.c_str(), 1);
  }

  // Renders input through the plug-in with max_rate set to control (a number as lv2apply parses
  // it) and returns the output file's samples.
  Audio render(const std::vector<float>& input, int sampleRate, const std::string& control) {
    const std::string in = scratch_ / "in.wav", out = scratch_ / "out.wav";
    EXPECT_TRUE(rendertest::writeAudio(in, wavFloat, sampleRate, 1, input));
    const rendertest::ToolRun run = rendertest::runProgram(
        LV2APPLY, scratch_.path(), {"-i", in, "-o", out, "-c", "max_rate", control, pluginUri});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Audio audio = rendertest::readAudio(out);
    EXPECT_TRUE(audio.ok);
    EXPECT_EQ(audio.info.channels, 1);
    EXPECT_EQ(audio.info.samplerate, sampleRate);
    EXPECT_EQ(audio.info.format, wavFloat);
    return audio;
  }

  const ScratchFolder& scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_;
};

// The limiter's definition: the reference loop from rest at this sample rate and plain rate.
std::vector<float> reference(const std::vector<float>& input, double sampleRate, float rate) {
  slewLimCoeffs c;
  slewLimSetSampleRate(&c, static_cast<float>(sampleRate));
  slewLimSetMaxRate(&c, rate);
  slewLimUpdateCoeffs(&c);
  slewLimState s;
  slewLimResetState(&s);
  std::vector<float> out(input.size());
  slewLimRunReference(&c, &s, input.data(), out.data(), static_cast<int32_t>(input.size()));
  return out;
}

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "sample " << i << ": " << got[i] << " vs " << want[i];
}

enum class Signal { square, sineNoise, bursts };

std::vector<float> generate(Signal signal, double sampleRate, double seconds) {
  render::SignalSettings settings;
  settings.sampleRate = sampleRate;
  settings.seconds = seconds;
  settings.kind = signal == Signal::square ? render::SignalKind::square : render::SignalKind::sineNoise;
  settings.frequency = signal == Signal::square ? 20.0 : 440.0;
  render::SignalGenerator generator(settings);
  std::vector<float> samples(static_cast<size_t>(generator.frames()));
  for (size_t n = 0; n < samples.size(); ++n) samples[n] = generator.sample(static_cast<int64_t>(n));
  if (signal == Signal::bursts) {
    // Runs of NaN, of each infinity, and of values far outside the audio range, between which the
    // limiter must go on following the signal.
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f};
    size_t at = samples.size() / 8;
    for (float v : values) {
      for (size_t k = 0; k < 64 && at + k < samples.size(); ++k) samples[at + k] = v;
      at += samples.size() / 8;
    }
  }
  return samples;
}

struct RenderCase {
  const char* name;
  Signal signal;
  int sampleRate;
  const char* control;  // as given to lv2apply -c max_rate
  float rate;           // the rate the limiter must use
};

// Named in test output by its name rather than its bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class Lv2ApplyRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Lv2ApplyRender, OutputIsTheReferenceLoopBitForBit) {
  const RenderCase& c = GetParam();
  Lv2Apply apply;
  const std::vector<float> input = generate(c.signal, c.sampleRate, 0.25);
  const Audio out = apply.render(input, c.sampleRate, c.control);
  expectSameBits(out.samples, reference(input, c.sampleRate, c.rate));
  // Finite output wherever the input was finite and the limiter had a finite place to go from.
  if (c.signal != Signal::bursts) {
    for (float y : out.samples) ASSERT_TRUE(std::isfinite(y));
  }
}

// Each signal at each sample rate, the rates from end to end of the range, and control values a
// host may write that lie outside it (held at the nearer end) or have no rate (NaN: the default).
const RenderCase renderCases[] = {
    {"square_44k1_rate100", Signal::square, 44100, "100", 100.0f},
    {"square_48k_rate100", Signal::square, 48000, "100", 100.0f},
    {"square_96k_rate100", Signal::square, 96000, "100", 100.0f},
    {"sineNoise_44k1_rate2500", Signal::sineNoise, 44100, "2500", 2500.0f},
    {"sineNoise_48k_rate1", Signal::sineNoise, 48000, "1", 1.0f},
    {"sineNoise_96k_rate10000", Signal::sineNoise, 96000, "10000", 10000.0f},
    {"sineNoise_48k_rate333_3", Signal::sineNoise, 48000, "333.3", 333.3f},
    {"bursts_44k1_rate500", Signal::bursts, 44100, "500", 500.0f},
    {"bursts_48k_rate10000", Signal::bursts, 48000, "10000", 10000.0f},
    {"bursts_96k_rate40", Signal::bursts, 96000, "40", 40.0f},
    {"square_48k_below_range", Signal::square, 48000, "0", 1.0f},
    {"square_48k_negative", Signal::square, 48000, "-250", 1.0f},
    {"square_48k_above_range", Signal::square, 48000, "1e9", 10000.0f},
    {"square_48k_infinity", Signal::square, 48000, "inf", 10000.0f},
    {"square_48k_nan_keeps_default", Signal::square, 48000, "nan", 10000.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, Lv2ApplyRender, ::testing::ValuesIn(renderCases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                           return std::string(info.param.name);
                         });

// The demo: one second of a 20 Hz square (amplitude 0.5, 48 kHz) at 100 units per second, as
// scripts/demo.sh renders it through the VST3 module, gives the same trapezoid through LV2.
TEST(Lv2ApplyDemo, TrapezoidIsTheVst3RenderBitForBit) {
  Lv2Apply apply;
  const std::string vst3Out = apply.scratch() / "vst3.wav";
  const rendertest::ToolRun vst3 = rendertest::runProgram(
      RENDER_TOOL, apply.scratch().path(),
      {"--plugin", RENDER_BUNDLE, "--signal", "square", "--frequency", "20", "--amplitude", "0.5",
       "--sample-rate", "48000", "--duration", "1", "--rate", "100", "--quiet", vst3Out});
  ASSERT_EQ(vst3.exitCode, 0) << vst3.err;
  const Audio fromVst3 = rendertest::readAudio(vst3Out);
  ASSERT_TRUE(fromVst3.ok);
  ASSERT_EQ(fromVst3.info.frames, 48000);

  const std::vector<float> square = generate(Signal::square, 48000, 1.0);
  const Audio fromLv2 = apply.render(square, 48000, "100");
  expectSameBits(fromLv2.samples, fromVst3.samples);

  // A trapezoid indeed: ramps of 100 / 48000 per sample that reach both levels of the square.
  float low = 0, high = 0;
  for (float y : fromLv2.samples) low = fminf(low, y), high = fmaxf(high, y);
  EXPECT_EQ(high, 0.5f);
  EXPECT_EQ(low, -0.5f);
  EXPECT_GT(fromLv2.samples[0], 0.0f);
  EXPECT_LT(fromLv2.samples[0], 0.01f);
}

}  // namespace
