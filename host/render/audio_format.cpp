/*
 * Settles the libsndfile format code for the output before anything is rendered.
 * chooseOutputFormat takes the container from an explicit name, else from an output extension that
 * differs from the input's container, else from the input itself, then joins an encoding to it and
 * has libsndfile confirm the combination. fitFormatToLength takes that code next and keeps it,
 * changes it to RF64 or refuses it, depending on the length of the audio. Nothing is remembered
 * between calls, and what cannot be written ends in a RenderError with exitUsage.
 */
#include "host/render/audio_format.h"

#include <sndfile.h>
#include <strings.h>

#include "host/render/exit_codes.h"
#include "host/render/paths.h"

namespace render {

namespace {

// One row per file extension, so a container with two extensions has two rows. Those must agree in
// all but the extension: the lookup by name ends on the last match, the one by major code on the
// first.
struct Container {
  const char* name;
  const char* extension;
  int major;
  int defaultEncoding;
  const char* label;
};

constexpr Container containers[] = {
    {"wav", "wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, "WAV"},
    {"aiff", "aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, "AIFF"},
    {"aiff", "aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, "AIFF"},
    {"flac", "flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, "FLAC"},
    {"ogg", "ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg"},
    {"ogg", "oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg"},
    {"caf", "caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT, "CAF"},
    {"w64", "w64", SF_FORMAT_W64, SF_FORMAT_FLOAT, "Wave64"},
    {"au", "au", SF_FORMAT_AU, SF_FORMAT_FLOAT, "AU"},
};

struct Encoding {
  const char* name;
  int subtype;
};

// No subtype here may be 0, because chooseOutputFormat reads 0 as "name not found".
constexpr Encoding encodings[] = {
    {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE}, {"vorbis", SF_FORMAT_VORBIS},
};

const Container* containerByExtension(const std::string& extension) {
  for (const Container& c : containers) {
    if (strcasecmp(c.extension, extension.c_str()) == 0) return &c;
  }
  return nullptr;
}

// Null for a container that has no row, such as WAVEX or RF64 taken over from an input, so callers
// need a fallback label.
const Container* containerByMajor(int major) {
  for (const Container& c : containers) {
    if (c.major == major) return &c;
  }
  return nullptr;
}

// Extended and 64-bit WAV files are still .wav files.
bool holdsSameContainer(const Container& c, int inputFormat) {
  const int major = inputFormat & SF_FORMAT_TYPEMASK;
  return c.major == major ||
         (c.major == SF_FORMAT_WAV && (major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64));
}

// The answer depends on channel count and sample rate as well as on the code: FLAC, for instance,
// takes at most 8 channels.
bool valid(int format, const FormatRequest& request) {
  SF_INFO info{};
  info.format = format;
  info.channels = request.channels;
  info.samplerate = request.sampleRate;
  return sf_format_check(&info) != 0;
}

}  // namespace

// Both lists are written out by hand, so a new table row has to be added here as well.
const char* containerNames() { return "wav, aiff, flac, ogg, caf, w64, au"; }
const char* encodingNames() { return "pcm16, pcm24, pcm32, float, double, vorbis"; }

int chooseOutputFormat(const FormatRequest& request) {
  const Container* container = nullptr;
  if (!request.container.empty()) {
    for (const Container& c : containers) {
      if (strcasecmp(c.name, request.container.c_str()) == 0) container = &c;
    }
    if (container == nullptr) {
      throw RenderError(exitUsage, "--format: unknown format '" + request.container + "' (one of " +
                                       containerNames() + ")");
    }
  } else {
    container = containerByExtension(extensionOf(request.outputPath));
    // A file input keeps its container unless the output's name asks for another one.
    if (request.inputFormat != 0 &&
        (container == nullptr || holdsSameContainer(*container, request.inputFormat)))
      container = nullptr;
    // With a file input, null is no failure here: it means that the container comes from the
    // input.
    if (container == nullptr && request.inputFormat == 0) {
      throw RenderError(exitUsage, "cannot tell the output format from the name '" +
                                       request.outputPath +
                                       "'; name it .wav, .flac, .aiff or .ogg, or give --format");
    }
  }

  // An RF64 input written to out.wav arrives with a null container, so it stays RF64 instead of
  // turning into plain WAV.
  int major = container != nullptr ? container->major : (request.inputFormat & SF_FORMAT_TYPEMASK);
  int encoding = 0;
  if (!request.encoding.empty()) {
    for (const Encoding& e : encodings) {
      if (strcasecmp(e.name, request.encoding.c_str()) == 0) encoding = e.subtype;
    }
    if (encoding == 0) {
      throw RenderError(exitUsage, "--sample-format: unknown encoding '" + request.encoding +
                                       "' (one of " + encodingNames() + ")");
    }
    // An encoding asked for by name is never replaced by another: vorbis in a wav is refused here,
    // without trying the defaults below.
    if (!valid(major | encoding, request)) {
      const Container* c = containerByMajor(major);
      throw RenderError(exitUsage, "--sample-format " + request.encoding +
                                       " cannot be written in " +
                                       (c != nullptr ? c->label : "this format"));
    }
    return major | encoding;
  }

  // Same container as the input: keep its encoding and byte order exactly. Another container
  // keeps the encoding in its own byte order (big-endian AIFF data must not make a RIFX file).
  if (request.inputFormat != 0 && major == (request.inputFormat & SF_FORMAT_TYPEMASK) &&
      valid((request.inputFormat & ~SF_FORMAT_TYPEMASK) | major, request)) {
    return (request.inputFormat & ~SF_FORMAT_TYPEMASK) | major;
  }
  if (request.inputFormat != 0 &&
      valid(major | (request.inputFormat & SF_FORMAT_SUBMASK), request)) {
    // A 24-bit AIFF written to out.wav ends here as WAV with PCM_24.
    return major | (request.inputFormat & SF_FORMAT_SUBMASK);
  }
  // Reached by generated signals and by inputs whose encoding does not fit: float WAV to out.flac
  // becomes 24-bit FLAC.
  const Container* fallback = container != nullptr ? container : containerByMajor(major);
  if (fallback != nullptr && valid(major | fallback->defaultEncoding, request)) {
    return major | fallback->defaultEncoding;
  }
  throw RenderError(exitUsage, "cannot write " + std::to_string(request.channels) +
                                   " channels at " + std::to_string(request.sampleRate) +
                                   " Hz in this format; give --format");
}

int64_t bytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:  // 32-bit samples, and an upper bound for the packed encodings
      return 4;
  }
}

int64_t uncompressedBytes(int format, int channels, int64_t frames) {
  // The 64-bit frame count comes first, so the whole product is computed in 64 bits.
  return frames * channels * bytesPerSample(format);
}

int fitFormatToLength(int format, int channels, int64_t frames) {
  // These containers must be passed before the size test, which counts uncompressed bytes and
  // would refuse long FLAC or Ogg output for no reason.
  const int major = format & SF_FORMAT_TYPEMASK;
  // Compressed containers and the ones with 64-bit sizes hold any length the tool can render.
  for (int unbounded : {SF_FORMAT_FLAC, SF_FORMAT_OGG, SF_FORMAT_W64, SF_FORMAT_CAF, SF_FORMAT_RF64,
                        SF_FORMAT_RAW}) {
    if (major == unbounded) return format;
  }
  // Stereo float takes 8 bytes a frame, so 536,862,719 frames still fit, a little over three hours
  // at 48 kHz.
  if (uncompressedBytes(format, channels, frames) <= maxBytesIn32BitFormat) return format;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
    return SF_FORMAT_RF64 | (format & (SF_FORMAT_SUBMASK | SF_FORMAT_ENDMASK));
  }
  const Container* c = containerByMajor(major);
  throw RenderError(exitUsage, std::string("the output is too long for ") +
                                   (c != nullptr ? c->label : "this format") +
                                   "; use --format w64 or caf");
}

}  // namespace render
