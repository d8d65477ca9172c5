// Bad input to ratebound-render: one clear line on standard error, the documented exit code, and
// nothing left behind in the folder (no output, no temporary file, the input untouched).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/render_tool.h"

namespace rendertest {
namespace {

// Runs the render tool once per table entry and checks how it fails. Each entry pairs an argument
// list with the exit code and message piece it must produce. The fixture first fills a scratch
// folder with the inputs, folders and link that the entries refer to, then records the folder's
// entries and the input's size. The single test body runs the tool there and compares both records
// afterwards, so the recording has to come last in the setup. A new failure case normally needs
// only a new table entry, plus a fixture file if it names one.
struct BadCase {
  // Becomes the last part of the generated test's name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  // File names in here are relative to the scratch folder, where the fixture's files lie.
  std::vector<std::string> args;
  int exitCode;
  // Matched as a substring, so an entry can pin the whole wording or just the telling part, such
  // as "excludes".
  const char* message;  // a piece of the one-line error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BadCase& k, std::ostream* os) { *os << k.name; }

// GoogleTest builds a new fixture object for each table entry, so no case sees files that another
// one left.
class RenderErrors : public ::testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override {
    // 4800 mono frames at 48000 Hz last exactly 0.1 s, and several entries depend on that length.
    // An automation point at 0.1 s falls on sample 4800, one past the last sample, 4799, and a
    // plot window starting at 0.5 s lies wholly after the end. If writing fails, the fatal
    // assertion ends the setup and GoogleTest skips the test body.
    ASSERT_TRUE(writeAudio(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                           std::vector<float>(4800, 0.25f)));
    // Serves both as an input that is no audio and as a plain file used like a folder in
    // "notaudio.wav/out.wav".
    writeText(folder / "notaudio.wav", "This is a shopping list, not a sound.\n");
    // Stands in for an input, an output and a plug-in, and gives "./folder/../in.wav" a real
    // folder to pass through.
    mkdir((folder / "folder").c_str(), 0755);
    // The name ends in .png so that the plot's extension is acceptable and the refusal has to come
    // from its being a folder.
    mkdir((folder / "folder.png").c_str(), 0755);
    // A folder that looks like a bundle but whose module is not a shared object.
    mkdir((folder / "broken.vst3").c_str(), 0755);
    // mkdir creates one level at a time, so each parent must be made before its child.
    mkdir((folder / "broken.vst3/Contents").c_str(), 0755);
    mkdir((folder / "broken.vst3/Contents/x86_64-linux").c_str(), 0755);
    writeText(folder / "broken.vst3/Contents/x86_64-linux/broken.so", "not an ELF file");
    // The target is relative to the link's own folder, so link.wav leads to the in.wav beside it.
    if (symlink("in.wav", (folder / "link.wav").c_str()) != 0) FAIL();
    // Taken after the last fixture file is made; anything created later would look like something
    // the tool left behind.
    before = folder.entries();
    inputSize = fileSize(folder / "in.wav");
  }

  // stat follows links. A missing file gives -1, which no existing file has, so a deleted input
  // also shows up as a changed size.
  static off_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }

  ScratchFolder folder;
  std::vector<std::string> before;
  off_t inputSize = 0;
};

// Apart from the fixture's setup, the checks are non-fatal, so one run reports every mismatch of a
// case together.
TEST_P(RenderErrors, FailsWithItsCodeAndLeavesNothingBehind) {
  const BadCase& c = GetParam();
  const ToolRun run = runTool(folder.path(), c.args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  // Searching backwards from position 0 can match only at the very start, so the result is 0 when
  // the prefix is there and npos otherwise.
  EXPECT_EQ(run.err.rfind("ratebound-render: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // Exactly one newline is allowed: a usage text after the error would raise the count, and a
  // message without a line end would give 0.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder.entries(), before);
  // The list of names cannot reveal an overwritten input. When in.wav is also given as the output,
  // this size check is what notices a truncated file.
  EXPECT_EQ(fileSize(folder / "in.wav"), inputSize);
}

using Args = std::vector<std::string>;

// The entries are grouped by exit code, 1 to 4. Some values follow from arithmetic: a window of
// 1e-9 s at 48000 Hz is 0.000048 of a sample, and 86400 s at 768000 Hz with 4 bytes per sample is
// about 265 GB, against AIFF's limit of about 4.3 GB. The closing lambda names each test after its
// entry instead of its index, so reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RenderErrors,
    ::testing::Values(
        // Usage and out-of-range options: 1.
        BadCase{"NoFiles", Args{}, 1, "give INPUT and OUTPUT"},
        BadCase{"NoOutput", Args{"in.wav"}, 1, "give an OUTPUT file, or --plot"},
        BadCase{"UnknownOption", Args{"--bogus", "in.wav", "out.wav"}, 1, "--bogus"},
        BadCase{"RateBelowRange", Args{"--rate", "0", "in.wav", "out.wav"}, 1,
                "--rate 0 is outside the range of Max rate, 1 to 10000"},
        BadCase{"RateAboveRange", Args{"--rate", "20000", "in.wav", "out.wav"}, 1,
                "outside the range"},
        BadCase{"RateNotANumber", Args{"--rate", "fast", "in.wav", "out.wav"}, 1,
                "--rate fast is not a number"},
        BadCase{"RateWithoutValue", Args{"in.wav", "out.wav", "--rate"}, 1, "--rate needs a value"},
        BadCase{"NormalizedAboveOne", Args{"--normalized", "1.5", "in.wav", "out.wav"}, 1,
                "--normalized 1.5 is outside the range 0 to 1"},
        BadCase{"NormalizedNotFinite", Args{"--normalized", "nan", "in.wav", "out.wav"}, 1,
                "--normalized nan is not a finite number"},
        BadCase{"AmplitudeNotFinite", Args{"--signal", "sine", "--amplitude", "inf", "out.wav"}, 1,
                "--amplitude inf is not a finite number"},
        BadCase{"SampleRateNotWhole",
                Args{"--signal", "sine", "--sample-rate", "44100.5", "out.wav"}, 1,
                "--sample-rate 44100.5 is not a whole number"},
        BadCase{"TooManyFiles", Args{"in.wav", "out.wav", "more.wav"}, 1, "too many files"},
        BadCase{"RateAndNormalized",
                Args{"--rate", "5", "--normalized", "0.5", "in.wav", "out.wav"}, 1, "excludes"},
        BadCase{"BlockZero", Args{"--block", "0", "in.wav", "out.wav"}, 1,
                "--block 0 is outside the range 1 to 65536"},
        BadCase{"AutomationWithoutRate", Args{"--automate", "0.05", "in.wav", "out.wav"}, 1,
                "is not TIME:RATE"},
        BadCase{"AutomationTrailingComma", Args{"--automate", "0.01:100,", "in.wav", "out.wav"}, 1,
                "is not TIME:RATE"},
        BadCase{"AutomationRateNotFinite", Args{"--automate", "0.01:nan", "in.wav", "out.wav"}, 1,
                "is not TIME:RATE"},
        BadCase{"AutomationAfterEnd", Args{"--automate", "0.1:100", "in.wav", "out.wav"}, 1,
                "not before the end of the audio"},
        BadCase{"AutomationRateBelowRange", Args{"--automate", "0.01:0.5", "in.wav", "out.wav"}, 1,
                "--automate 0.5 is outside the range"},
        BadCase{"SignalOptionWithoutSignal", Args{"--duration", "1", "in.wav", "out.wav"}, 1,
                "--signal"},
        BadCase{"UnknownSignal", Args{"--signal", "triangle", "out.wav"}, 1,
                "--signal triangle is not one of square, sine"},
        BadCase{"FrequencyAboveNyquist",
                Args{"--signal", "sine", "--frequency", "30000", "out.wav"}, 1,
                "half the sample rate"},
        BadCase{"UnknownOutputExtension", Args{"--signal", "sine", "out.xyz"}, 1,
                "cannot tell the output format"},
        BadCase{"UnknownFormat", Args{"--format", "mp3", "in.wav", "out.mp3"}, 1,
                "unknown format 'mp3'"},
        BadCase{"EncodingNotInFormat",
                Args{"--format", "flac", "--sample-format", "float", "in.wav", "out.flac"}, 1,
                "cannot be written in FLAC"},
        BadCase{"PlotNotPngOrSvg", Args{"--plot", "plot.jpg", "in.wav", "out.wav"}, 1,
                "must end in .png or .svg"},
        BadCase{"PlotWindowAfterEnd",
                Args{"--plot", "p.png", "--plot-window", "0.5:0.1", "in.wav", "out.wav"}, 1,
                "starts after the end"},
        BadCase{"PlotWindowNegativeLength",
                Args{"--plot", "p.png", "--plot-window", "0:-1", "in.wav", "out.wav"}, 1,
                "--plot-window"},
        BadCase{"PlotWindowEndless",
                Args{"--plot", "p.png", "--plot-window", "0:inf", "in.wav", "out.wav"}, 1,
                "--plot-window"},
        BadCase{"PlotWindowUnderOneSample",
                Args{"--plot", "p.png", "--plot-window", "0:1e-9", "in.wav", "out.wav"}, 1,
                "shorter than one sample"},
        // 86400 s at 768 kHz in 32-bit floats: far past AIFF's 4 GiB, refused before any work.
        BadCase{
            "OutputTooLongForAiff",
            Args{"--signal", "noise", "--duration", "86400", "--sample-rate", "768000", "out.aiff"},
            1, "too long for AIFF; use --format w64 or caf"},
        BadCase{"InfoWithFiles", Args{"--info", "in.wav"}, 1, "--info takes no files"},
        // The input: 2.
        BadCase{"MissingInput", Args{"missing.wav", "out.wav"}, 2,
                "cannot read 'missing.wav': No such file or directory"},
        BadCase{"InputNotAudio", Args{"notaudio.wav", "out.wav"}, 2,
                "'notaudio.wav' is not an audio file"},
        BadCase{"InputIsFolder", Args{"folder", "out.wav"}, 2, "it is a folder"},
        // The plug-in: 3.
        BadCase{"PluginNotABundle", Args{"--plugin", "folder", "in.wav", "out.wav"}, 3,
                "cannot load the plug-in 'folder'"},
        BadCase{"PluginMissing", Args{"--plugin", "nowhere.vst3", "in.wav", "out.wav"}, 3,
                "cannot load the plug-in 'nowhere.vst3'"},
        BadCase{"PluginModuleNotLoadable", Args{"--plugin", "broken.vst3", "in.wav", "out.wav"}, 3,
                "cannot load the plug-in 'broken.vst3'"},
        BadCase{"InfoOfBrokenPlugin", Args{"--plugin", "broken.vst3", "--info"}, 3,
                "cannot load the plug-in"},
        // The output: 4.
        BadCase{"OutputIsInput", Args{"in.wav", "in.wav"}, 4, "is the input file"},
        BadCase{"OutputIsInputByAnotherPath", Args{"in.wav", "./folder/../in.wav"}, 4,
                "is the input file"},
        BadCase{"OutputIsLinkToInput", Args{"in.wav", "link.wav"}, 4, "is the input file"},
        BadCase{"OutputFolderMissing", Args{"--plot", "in.wav.png", "in.wav", "nodir/out.wav"}, 4,
                "cannot write 'nodir/out.wav'"},
        BadCase{"OutputIsFolder", Args{"in.wav", "folder/"}, 4, "names a folder"},
        BadCase{"OutputIsFolderByName", Args{"in.wav", "folder"}, 4, "names a folder"},
        BadCase{"PlotIsFolder", Args{"--plot", "folder.png", "in.wav"}, 4, "names a folder"},
        BadCase{"OutputIsPlot", Args{"--format", "wav", "--plot", "p.png", "in.wav", "p.png"}, 4,
                "the output and the plot are both 'p.png'"},
        // Neither can be resolved: that is no reason to call them one file.
        BadCase{"OutputAndPlotInMissingFolders",
                Args{"--plot", "nodir/p.png", "in.wav", "nodir/out.wav"}, 4,
                "cannot write 'nodir/out.wav'"},
        BadCase{"OutputUnderAFile", Args{"in.wav", "notaudio.wav/out.wav"}, 4,
                "cannot write 'notaudio.wav/out.wav': Not a directory"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rendertest
