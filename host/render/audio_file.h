// Audio files through libsndfile: any format it reads as input, and the output written to a
// pending file that becomes the target only when complete.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "host/render/audio_source.h"
#include "host/render/pending_file.h"

namespace render {

class AudioFileReader : public AudioSource {
 public:
  // Throws RenderError (input) for a missing, unreadable, empty or non-audio file.
  explicit AudioFileReader(const std::string& path);
  ~AudioFileReader() override;
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  int channels() const override { return info_.channels; }
  double sampleRate() const override { return info_.samplerate; }
  int64_t frames() const override { return info_.frames; }
  int64_t read(float* interleaved, int64_t count) override;
  std::string describe() const override;
  int format() const { return info_.format; }

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

class AudioFileWriter {
 public:
  // Opens the pending file for writing. Throws RenderError (output).
  AudioFileWriter(const std::string& target, int format, int channels, int sampleRate);
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  void write(const float* interleaved, int64_t frames);  // throws RenderError (output)
  void close();   // flushes and closes; throws RenderError (output)
  void commit();  // closes if needed, then renames onto the target

 private:
  PendingFile pending_;
  SNDFILE* file_ = nullptr;
};

}  // namespace render
