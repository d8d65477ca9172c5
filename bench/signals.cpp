#include "bench/signals.h"

#include <cmath>
#include <random>

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<float> sine(double hz, double amplitude) {
  std::vector<float> x(kBenchSignalLength);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amplitude *
                              std::sin(kTwoPi * hz * static_cast<double>(i) / kBenchSampleRate));
  return x;
}

std::vector<float> uniformNoise(unsigned seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(kBenchSignalLength);
  for (float& v : x) v = amplitude * u(rng);
  return x;
}

std::vector<BenchSignal> make() {
  std::vector<BenchSignal> s;
  // Ordinary audio: the output follows the input except for the rare noise step above the limit.
  std::vector<float> sineNoise = sine(440.0, 0.5);
  const std::vector<float> noise = uniformNoise(1, 0.1f);
  for (size_t i = 0; i < sineNoise.size(); ++i) sineNoise[i] += noise[i];
  s.push_back({"sine_noise", 10000.0f, sineNoise});
  s.push_back({"silence", 10000.0f, std::vector<float>(kBenchSignalLength, 0.0f)});
  // Almost every sample moves by more than the limit: the output is the serial chain itself.
  s.push_back({"white_noise", 10000.0f, uniformNoise(2, 1.0f)});
  // Slow, steady slewing: the output ramps at the limit without ever reaching the input.
  std::vector<float> square(kBenchSignalLength);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i % 480) < 240 ? 0.5f : -0.5f;
  s.push_back({"square", 100.0f, square});
  s.push_back({"sine", 10000.0f, sine(440.0, 0.5)});
  return s;
}

}  // namespace

const std::vector<BenchSignal>& benchSignals() {
  static const std::vector<BenchSignal> signals = make();
  return signals;
}
