// Built-in test signals, so that a render needs no audio file: mono, computed sample by sample
// from the sample index, so every block boundary and every run gives the same samples.
#pragma once

#include <string>

#include "host/render/audio_source.h"

namespace render {

enum class SignalKind { square, sine, noise, sineNoise, impulse };

struct SignalSettings {
  SignalKind kind = SignalKind::square;
  double seconds = 1.0;
  double sampleRate = 48000.0;
  double frequency = 100.0;  // Hz; for impulse, clicks per second
  double amplitude = 0.5;    // peak value
};

// The names the command line takes ("square", "sine", "noise", "sine+noise", "impulse").
bool signalKindFromName(const std::string& name, SignalKind* kind);
std::string signalKindName(SignalKind kind);

class SignalGenerator : public AudioSource {
 public:
  explicit SignalGenerator(const SignalSettings& settings);
  int channels() const override { return 1; }
  double sampleRate() const override { return settings_.sampleRate; }
  int64_t frames() const override { return frames_; }
  int64_t read(float* interleaved, int64_t count) override;
  std::string describe() const override;

  // Sample n of the signal. Square: +amplitude for the first half of each period, then
  // -amplitude. Impulse: one sample of +amplitude at the start of each period, else 0. Noise:
  // uniform in [-amplitude, amplitude] from a fixed seed. Sine+noise: 3/4 sine, 1/4 noise.
  float sample(int64_t n) const;

 private:
  SignalSettings settings_;
  int64_t frames_;
  int64_t position_ = 0;
};

}  // namespace render
