/*
 * Synthesizes the two-channel test signals once, on first request, and hands out the same list
 * afterwards. Sines, noise and square waves are built separately, then mixed or spliced.
 */
#include "bench/signals.h"

#include <cmath>
#include <random>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Phase is in radians, computed from the index in double, so rounding does not accumulate.
std::vector<float> sine(double hz, double amplitude, double phase) {
  std::vector<float> x(kBenchSignalLength);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(
        amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / kBenchSampleRate + phase));
  return x;
}

// The standard fixes the generator's sequence but not the distribution's mapping, so samples may
// differ between standard libraries.
std::vector<float> uniformNoise(unsigned seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(kBenchSignalLength);
  for (float& v : x) v = amplitude * u(rng);
  return x;
}

std::vector<float> sineNoise(double phase, unsigned seed) {
  std::vector<float> x = sine(440.0, 0.5, phase);
  const std::vector<float> noise = uniformNoise(seed, 0.1f);
  for (size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
  return x;
}

// The offset advances the wave: with 100, the first fall comes at sample 140.
std::vector<float> square(size_t offset) {
  std::vector<float> x(kBenchSignalLength);
  for (size_t i = 0; i < x.size(); ++i) x[i] = ((i + offset) % 480) < 240 ? 0.5f : -0.5f;
  return x;
}

// Noise replaces the sine; offset 700 puts the second channel's first burst at samples 1348 to
// 1603.
std::vector<float> bursts(double phase, unsigned seed, size_t offset) {
  std::vector<float> x = sine(440.0, 0.5, phase);
  const std::vector<float> noise = uniformNoise(seed, 1.0f);
  for (size_t i = 0; i < x.size(); ++i)
    if ((i + offset) % 2048 < 256) x[i] = noise[i];
  return x;
}

std::vector<BenchSignal> make() {
  std::vector<BenchSignal> s;
  s.push_back({"silence", 10000.0f, std::vector<float>(kBenchSignalLength, 0.0f),
               std::vector<float>(kBenchSignalLength, 0.0f)});
  s.push_back({"sine", 10000.0f, sine(440.0, 0.5, 0.0), sine(440.0, 0.5, 1.0)});
  s.push_back({"sine_noise", 10000.0f, sineNoise(0.0, 1), sineNoise(1.0, 3)});
  s.push_back({"square", 100.0f, square(0), square(100)});
  s.push_back({"white_noise", 10000.0f, uniformNoise(2, 1.0f), uniformNoise(4, 1.0f)});
  s.push_back({"bursts", 10000.0f, bursts(0.0, 5, 0), bursts(1.0, 6, 700)});
  return s;
}

}  // namespace

// Registered benchmarks keep pointers to these elements, so the list must stay unchanged.
const std::vector<BenchSignal>& benchSignals() {
  static const std::vector<BenchSignal> signals = make();
  return signals;
}
