// The output format ratebound-render picks: from --format, the output's name or the input, and
// one whose size fields can count the audio to be written.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "host/render/audio_format.h"
#include "host/render/exit_codes.h"

namespace render {
namespace {

// A complete request with the libsndfile format it must lead to. The name becomes the test's name,
// so it holds letters and digits only and is unique within the suite.
struct FormatCase {
  const char* name;
  FormatRequest request;
  int format;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; without it a failing case is described by its raw bytes.
void PrintTo(const FormatCase& k, std::ostream* os) { *os << k.name; }

class RenderOutputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RenderOutputFormat, IsChosenFromTheOptionsTheNameAndTheInput) {
  EXPECT_EQ(chooseOutputFormat(GetParam().request), GetParam().format);
}

constexpr int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
// The explicit byte order shows whether an input's format is kept whole: "out.snd" and "out.AIF"
// expect SF_ENDIAN_BIG back, while "out.wav" expects WAV with PCM_24 alone.
constexpr int aiffPcm24 = SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG;

// An input format of 0 leaves the choice to the name. A new container keeps the input's encoding
// where it can: 24-bit AIFF becomes 24-bit WAV, but FLAC stores only integers, so float input
// falls to PCM_24.
INSTANTIATE_TEST_SUITE_P(
    Requests, RenderOutputFormat,
    ::testing::Values(
        FormatCase{"SignalByName", {"", "", 0, "out.flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"InputKeptUnderUnknownName", {"", "", aiffPcm24, "out.snd"}, aiffPcm24},
        FormatCase{"InputKeptUnderItsOwnExtension", {"", "", aiffPcm24, "out.AIF"}, aiffPcm24},
        FormatCase{"NameSelectsContainerKeepingEncoding",
                   {"", "", aiffPcm24, "out.wav"},
                   SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        FormatCase{"NameSelectsContainerWithItsDefault",
                   {"", "", wavFloat, "out.flac"},
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"ExtendedWavStaysUnderWav",
                   {"", "", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "out.wav"},
                   SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        FormatCase{"FormatOptionOverName",
                   {"w64", "", wavFloat, "out.flac"},
                   SF_FORMAT_W64 | SF_FORMAT_FLOAT}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Bytes of 32-bit mono samples in `frames`.
constexpr int64_t floatBytes(int64_t frames) { return frames * 4; }

TEST(RenderOutputLength, FitsThe32BitSizesOrMovesToAFormatThatHoldsIt) {
  const int64_t fits = maxBytesIn32BitFormat / 4;  // the most float frames a 32-bit size holds
  EXPECT_LE(floatBytes(fits), maxBytesIn32BitFormat);
  EXPECT_EQ(fitFormatToLength(wavFloat, 1, fits), wavFloat);
  // The division above rounds down, so one more frame always passes the limit. Only the container
  // changes; the float encoding stays.
  EXPECT_EQ(fitFormatToLength(wavFloat, 1, fits + 1), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
  // Two channels of 16 bits take as many bytes as one of floats.
  EXPECT_EQ(fitFormatToLength(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, fits + 1),
            SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  // One channel of 16 bits takes 2 bytes a frame, about half the limit at the same frame count, so
  // the size in bytes decides and not the number of frames.
  EXPECT_EQ(fitFormatToLength(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, fits + 1),
            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(fitFormatToLength(aiffPcm24, 1, fits), aiffPcm24);
  for (const int unbounded :
       {SF_FORMAT_W64 | SF_FORMAT_FLOAT, SF_FORMAT_CAF | SF_FORMAT_FLOAT,
        SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
    // 2^40 frames of 8 channels are 2^43 samples, or 2^45 bytes as floats, and the format still
    // comes back unchanged.
    EXPECT_EQ(fitFormatToLength(unbounded, 8, int64_t{1} << 40), unbounded);
  }
  // These two are not moved to a larger container by themselves: the call throws, and the message
  // names the format and the options to use.
  for (const auto& [format, label] : {std::pair{SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF"},
                                      std::pair{SF_FORMAT_AU | SF_FORMAT_FLOAT, "AU"}}) {
    try {
      fitFormatToLength(format, 1, fits + 1);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the other format is still tried.
      ADD_FAILURE() << label << " accepted past its 32-bit sizes";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), exitUsage);
      EXPECT_EQ(std::string(e.what()),
                std::string("the output is too long for ") + label + "; use --format w64 or caf");
    }
  }
}

}  // namespace
}  // namespace render
