// Where the audio of a render comes from: a file or a generated signal, read in interleaved
// frames of 32-bit floats.
#pragma once

#include <stdint.h>

#include <string>

namespace render {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual int channels() const = 0;
  virtual double sampleRate() const = 0;
  virtual int64_t frames() const = 0;  // total length
  // Reads up to `count` frames into `interleaved`; returns how many were read, 0 at the end.
  // Throws RenderError (input) when the source fails midway.
  virtual int64_t read(float* interleaved, int64_t count) = 0;
  virtual std::string describe() const = 0;  // for the plot's subtitle
};

}  // namespace render
