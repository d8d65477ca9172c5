// The benchmark's input signals, 48 kHz, from fixed seeds: the same samples on every run.
#pragma once

#include <cstddef>
#include <vector>

struct BenchSignal {
  const char* name;
  float rate;                  // the limiter's rate in units per second for this signal
  std::vector<float> samples;  // the first channel
  std::vector<float> second;   // the second channel: the same kind of signal, other samples
};

constexpr float kBenchSampleRate = 48000.0f;

// Every signal is this long, a multiple of every block size measured, so that blocks never wrap.
constexpr size_t kBenchSignalLength = 32768;

// silence; sine (440 Hz at 0.5, never limited at rate 10000); sine_noise (ordinary audio: the sine
// plus 0.1 x white noise, limited at the odd sample); square (+-0.5 switching every 240 samples at
// rate 100: ramps at the limit that never arrive); white_noise (full scale: limited almost every
// sample); bursts (the sine with 256 samples of full-scale noise every 2048).
const std::vector<BenchSignal>& benchSignals();
