#include "host/render/audio_format.h"

#include <sndfile.h>
#include <strings.h>

#include "host/render/exit_codes.h"

namespace render {

namespace {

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
  const char* label;
};

constexpr Encoding encodings[] = {
    {"pcm16", SF_FORMAT_PCM_16, "16-bit"},        {"pcm24", SF_FORMAT_PCM_24, "24-bit"},
    {"pcm32", SF_FORMAT_PCM_32, "32-bit"},        {"float", SF_FORMAT_FLOAT, "32-bit float"},
    {"double", SF_FORMAT_DOUBLE, "64-bit float"}, {"vorbis", SF_FORMAT_VORBIS, "Vorbis"},
};

const Container* containerByMajor(int major) {
  for (const Container& c : containers) {
    if (c.major == major) return &c;
  }
  return nullptr;
}

bool valid(int format, const FormatRequest& request) {
  SF_INFO info{};
  info.format = format;
  info.channels = request.channels;
  info.samplerate = request.sampleRate;
  return sf_format_check(&info) != 0;
}

}  // namespace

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
  } else if (request.inputFormat == 0) {
    const size_t dot = request.outputPath.find_last_of('.');
    const size_t slash = request.outputPath.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      const std::string extension = request.outputPath.substr(dot + 1);
      for (const Container& c : containers) {
        if (strcasecmp(c.extension, extension.c_str()) == 0) container = &c;
      }
    }
    if (container == nullptr) {
      throw RenderError(exitUsage, "cannot tell the output format from the name '" +
                                       request.outputPath +
                                       "'; name it .wav, .flac, .aiff or .ogg, or give --format");
    }
  }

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
    if (!valid(major | encoding, request)) {
      const Container* c = containerByMajor(major);
      throw RenderError(exitUsage, "--sample-format " + request.encoding +
                                       " cannot be written in " +
                                       (c != nullptr ? c->label : "this format"));
    }
    return major | encoding;
  }

  // Same container as the input: keep its encoding and byte order exactly.
  if (request.inputFormat != 0 &&
      valid((request.inputFormat & ~SF_FORMAT_TYPEMASK) | major, request)) {
    return (request.inputFormat & ~SF_FORMAT_TYPEMASK) | major;
  }
  if (request.inputFormat != 0 &&
      valid(major | (request.inputFormat & SF_FORMAT_SUBMASK), request)) {
    return major | (request.inputFormat & SF_FORMAT_SUBMASK);
  }
  const Container* fallback = container != nullptr ? container : containerByMajor(major);
  if (fallback != nullptr && valid(major | fallback->defaultEncoding, request)) {
    return major | fallback->defaultEncoding;
  }
  throw RenderError(exitUsage, "cannot write " + std::to_string(request.channels) +
                                   " channels at " + std::to_string(request.sampleRate) +
                                   " Hz in this format; give --format");
}

std::string describeFormat(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  std::string text = "unknown format";
  const Container* c = containerByMajor(info.format);
  if (c != nullptr) {
    text = c->label;
  } else if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0) {
    text = info.name;
  }
  for (const Encoding& e : encodings) {
    if (e.subtype == (format & SF_FORMAT_SUBMASK)) return text + ", " + e.label;
  }
  return text;
}

}  // namespace render
