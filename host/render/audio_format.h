// The output file's format: the input's own, or a container and sample encoding by name, as
// libsndfile format codes.
#pragma once

#include <stdint.h>

#include <string>

namespace render {

// The names the command line takes, for --help and error messages.
const char* containerNames();  // "wav, aiff, flac, ogg, caf, w64, au"
const char* encodingNames();   // "pcm16, pcm24, pcm32, float, double, vorbis"

struct FormatRequest {
  std::string
      container;  // --format, empty to keep the input's (or, for a signal, to go by the name)
  std::string encoding;  // --sample-format, empty to keep the input's or take the container's
  int inputFormat = 0;   // libsndfile code of the input file; 0 for a generated signal
  std::string outputPath;
  int channels = 1;
  int sampleRate = 48000;
};

// The libsndfile format to write. An encoding the chosen container cannot hold falls back to the
// container's own default (float for wav, aiff, caf, w64 and au; 24-bit for flac; vorbis for ogg).
// For a file input, a known output extension naming another container selects that container.
// Throws RenderError (usage) for unknown names, an output name without a known extension when the
// format must come from it, or a combination libsndfile cannot write.
int chooseOutputFormat(const FormatRequest& request);

// The audio data a 32-bit RIFF, AIFF or AU size field can count, less room for the header
// chunks libsndfile writes in front of it.
inline constexpr int64_t maxBytesIn32BitFormat = 0xFFFFFFFFLL - 65536;

// `format` as chosen, or what holds `frames` frames of it: WAV too long for its 32-bit sizes
// becomes RF64 (written so that libsndfile falls back to plain WAV should the audio turn out
// short). Throws RenderError (usage) for another container whose sizes cannot count the data,
// naming the formats that can.
int fitFormatToLength(int format, int channels, int64_t frames);

}  // namespace render
