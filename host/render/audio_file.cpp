/*
 * Reads and writes audio as interleaved floats through libsndfile, turning failures into
 * RenderError with an input or output exit code. A constructed reader has an open file with at
 * least one frame. A writer sends its audio to the path given by pending_, and commit closes that
 * file before committing it; messages name the target instead.
 */
#include "host/render/audio_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "host/render/exit_codes.h"
#include "host/render/number_format.h"
#include "host/render/paths.h"

namespace render {

AudioFileReader::AudioFileReader(const std::string& path) : path_(path) {
  struct stat st;
  // Checked before libsndfile is involved, so that a missing path is reported with the system's
  // own reason from errno.
  if (stat(path.c_str(), &st) != 0) {
    throw RenderError(exitInput, "cannot read '" + path + "': " + strerror(errno));
  }
  if (S_ISDIR(st.st_mode))
    throw RenderError(exitInput, "cannot read '" + path + "': it is a folder");
  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    // libsndfile reports a file it cannot read and one it cannot open alike; tell them apart.
    FILE* probe = fopen(path.c_str(), "rb");
    if (probe == nullptr)
      throw RenderError(exitInput, "cannot read '" + path + "': " + strerror(errno));
    fclose(probe);
    throw RenderError(exitInput, "'" + path + "' is not an audio file that can be read (" +
                                     sf_strerror(nullptr) + ")");
  }
  if (info_.frames <= 0 || info_.channels <= 0 || info_.samplerate <= 0) {
    // The destructor does not run when a constructor throws, so the handle has to be closed here.
    sf_close(file_);
    file_ = nullptr;
    throw RenderError(exitInput, "'" + path + "' holds no audio");
  }
}

AudioFileReader::~AudioFileReader() {
  if (file_ != nullptr) sf_close(file_);
}

int64_t AudioFileReader::read(float* interleaved, int64_t count) {
  const sf_count_t got = sf_readf_float(file_, interleaved, count);
  // Counts are in frames, so the buffer needs count times channels floats. A short read is normal
  // at the end of the file and is an error only if libsndfile has recorded one.
  if (got < 0 || (got < count && sf_error(file_) != SF_ERR_NO_ERROR)) {
    throw RenderError(exitInput, "reading '" + path_ + "' failed: " + sf_strerror(file_));
  }
  return got;
}

std::string AudioFileReader::describe() const {
  std::string text = nameOf(path_);
  text += ", " + formatNumber(info_.samplerate) + " Hz";
  if (info_.channels > 1) text += ", channel 1 of " + std::to_string(info_.channels);
  return text;
}

AudioFileWriter::AudioFileWriter(const std::string& target, int format, int channels,
                                 int sampleRate)
    : pending_(target) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  file_ = sf_open(pending_.path().c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    throw RenderError(exitOutput, "cannot write '" + target + "': " + sf_strerror(nullptr));
  }
  // RF64 is chosen for lengths past WAV's 32-bit sizes; audio that ends short of them (an RF64
  // input included) is written as plain WAV.
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // Integer formats clip rather than wrap around at full scale.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Covers a writer dropped without close or commit. The result of closing is lost here, and
// pending_ is destroyed only after the file is closed.
AudioFileWriter::~AudioFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void AudioFileWriter::write(const float* interleaved, int64_t frames) {
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    throw RenderError(exitOutput,
                      "writing '" + pending_.target() + "' failed: " + sf_strerror(file_));
  }
}

void AudioFileWriter::close() {
  if (file_ == nullptr) return;
  const int result = sf_close(file_);
  // Cleared before the result is checked, so that neither the destructor nor a second close
  // touches the freed handle if this throws.
  file_ = nullptr;
  if (result != 0) {
    throw RenderError(exitOutput,
                      "writing '" + pending_.target() + "' failed: " + sf_error_number(result));
  }
}

void AudioFileWriter::commit() {
  // Closing comes first because libsndfile finishes the header then; if it fails, the exception
  // skips pending_.commit().
  close();
  pending_.commit();
}

}  // namespace render
