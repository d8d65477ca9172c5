/*
 * Computes test signals as a function of the sample index and serves them in blocks. read() walks
 * position_ up to frames_ and takes each value from sample(), so position_ is the only member here
 * that changes after construction. Kinds turn into names and back through a table and a switch
 * that have to list the same strings, or a described signal could not be asked for by its own
 * name.
 */
#include "host/render/signal_generator.h"

#include <math.h>

#include "host/render/number_format.h"

namespace render {

namespace {

// A counter-based hash (splitmix64) rather than a running generator, so sample n does not depend
// on how the samples before it were read.
double noiseAt(int64_t n) {
  uint64_t z = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The shift leaves 53 bits, which a double holds exactly. Scaling by 2/2^53 and subtracting 1
  // maps 0 to -1.0 and 2^52 to 0.0.
  return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;  // [-1, 1)
}

}  // namespace

// The match is exact, case included. An unknown name leaves *kind untouched.
bool signalKindFromName(const std::string& name, SignalKind* kind) {
  static const struct {
    const char* name;
    SignalKind kind;
  } names[] = {{"square", SignalKind::square},
               {"sine", SignalKind::sine},
               {"noise", SignalKind::noise},
               {"sine+noise", SignalKind::sineNoise},
               {"impulse", SignalKind::impulse}};
  for (const auto& entry : names) {
    if (name == entry.name) {
      *kind = entry.kind;
      return true;
    }
  }
  return false;
}

std::string signalKindName(SignalKind kind) {
  switch (kind) {
    case SignalKind::square:
      return "square";
    case SignalKind::sine:
      return "sine";
    case SignalKind::noise:
      return "noise";
    case SignalKind::sineNoise:
      return "sine+noise";
    case SignalKind::impulse:
      return "impulse";
  }
  return "?";
}

// The length is rounded to the nearest whole frame: 0.00001 s at 48 kHz is 0.48 frames and becomes
// 0, so read() then ends at once.
SignalGenerator::SignalGenerator(const SignalSettings& settings)
    : settings_(settings), frames_(llround(settings.seconds * settings.sampleRate)) {}

float SignalGenerator::sample(int64_t n) const {
  // Phase in periods from the exact product n * f / rate, so that a period boundary that falls
  // on a sample (20 Hz at 48 kHz: every 2400 samples) is hit exactly.
  const double cycles = static_cast<double>(n) * settings_.frequency / settings_.sampleRate;
  // floor, unlike truncation, keeps the phase in [0, 1) for a negative n too: -0.25 cycles give
  // 0.75.
  const double phase = cycles - floor(cycles);
  const double a = settings_.amplitude;
  switch (settings_.kind) {
    case SignalKind::square:
      return static_cast<float>(phase < 0.5 ? a : -a);
    case SignalKind::sine:
      return static_cast<float>(a * sin(2.0 * M_PI * phase));
    case SignalKind::noise:
      return static_cast<float>(a * noiseAt(n));
    case SignalKind::sineNoise:
      return static_cast<float>(a * (0.75 * sin(2.0 * M_PI * phase) + 0.25 * noiseAt(n)));
    case SignalKind::impulse: {
      // Answered apart so that a frequency of 0, which never enters a new period, still gives one
      // click.
      if (n == 0) return static_cast<float>(a);
      // A click falls where the whole-period number changes between two neighbouring samples. At
      // 20 Hz and 48 kHz, sample 2400 has 1.0 cycles and sample 2399 just under 1, so the floors
      // are 1 and 0.
      const double before = static_cast<double>(n - 1) * settings_.frequency / settings_.sampleRate;
      return floor(cycles) != floor(before) ? static_cast<float>(a) : 0.0f;
    }
  }
  return 0.0f;
}

// Returns fewer than count at the end of the signal and 0 from then on; the rest of the buffer is
// not written.
int64_t SignalGenerator::read(float* interleaved, int64_t count) {
  int64_t done = 0;
  while (done < count && position_ < frames_) interleaved[done++] = sample(position_++);
  return done;
}

std::string SignalGenerator::describe() const {
  std::string text;
  // Noise does not depend on the frequency, so it is left out. A default square reads "100 Hz
  // square, amplitude 0.5, 48000 Hz".
  if (settings_.kind != SignalKind::noise) text = formatNumber(settings_.frequency) + " Hz ";
  return text + signalKindName(settings_.kind) + ", amplitude " +
         formatNumber(settings_.amplitude) + ", " + formatNumber(settings_.sampleRate) + " Hz";
}

}  // namespace render
