// The benchmark's input signals, 48 kHz, from fixed seeds: the same samples on every run.
#pragma once

#include <cstddef>
#include <vector>

struct BenchSignal {
  const char* name;
  float rate;  // the limiter's rate in units per second for this signal
  std::vector<float> samples;
};

constexpr float kBenchSampleRate = 48000.0f;

// Every signal is this long, a multiple of every block size measured, so that blocks never wrap.
constexpr size_t kBenchSignalLength = 32768;

// sine_noise (the headline), silence, white_noise, square (at rate 100) and sine.
const std::vector<BenchSignal>& benchSignals();
