/*
 * Checks how the processor saves and restores its one stored value, the rate, as the four bytes of
 * a float. States go in through in-memory streams, and the outcome is read back from the
 * processor's record, through getState, or both. The cases cover clamping, refusal, short
 * transfers and exact round trips. Tests without audio need at most initialize, while the last one
 * calls start because it compares output samples.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <limits>
#include <random>

#include "tests/vst3/processor_harness.h"

namespace processortest {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The rate is held in three places, the parameter and the limiter's two directions. A state that
// reached only some of them would be saved correctly and still sound wrong.
void expectRate(const Processor& proc, float rate) {
  EXPECT_EQ(bits(proc.record()->parameters[0]), bits(rate));
  EXPECT_EQ(bits(proc.record()->coeffs.maxRateUp), bits(rate));
  EXPECT_EQ(bits(proc.record()->coeffs.maxRateDown), bits(rate));
}

TEST(ProcessorState, DefaultIsTheFourBytesOf10000) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  // 10000.0f is 0x461C4000 and 1.0f is 0x3F800000, both stored lowest byte first.
  EXPECT_EQ(proc.getState(), (std::vector<uint8_t>{0x00, 0x40, 0x1C, 0x46}));
  proc.setState(1.0f);
  EXPECT_EQ(proc.getState(), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
}

TEST(ProcessorState, ValuesAreClampedToTheRange) {
  // Pairs of given and stored value. Floats near 10000 are 1/1024 apart, so 10000.001f is the
  // first float above the limit.
  const std::pair<float, float> cases[] = {
      {0.5f, 1.0f},         {20000.0f, 10000.0f}, {250.0f, 250.0f},    {-kInf, 1.0f},
      {-0.0f, 1.0f},        {kInf, 10000.0f},     {1.0f, 1.0f},        {10000.0f, 10000.0f},
      {FLT_TRUE_MIN, 1.0f}, {-FLT_MAX, 1.0f},     {FLT_MAX, 10000.0f}, {10000.001f, 10000.0f},
  };
  for (auto [given, stored] : cases) {
    SCOPED_TRACE(given);
    Processor proc;
    proc.c().initialize(proc.component(), nullptr);
    // 100 is none of the expected results, so a setState that did nothing cannot pass, as it could
    // from the default of 10000.
    proc.setState(100.0f);
    EXPECT_EQ(proc.setState(given), vst3::kResultOk);
    expectRate(proc, stored);
    EXPECT_EQ(proc.getState(), fakehost::floatBytes(stored));
  }
}

// A NaN rate would turn every output sample into NaN, so it is refused like a short stream.
TEST(ProcessorState, NaNAndShortStreamsAreRefusedAndChangeNothing) {
  // Four 0xFF bytes also decode to a NaN, one with its sign bit set.
  const std::vector<std::vector<uint8_t>> refused = {
      {},
      {0x00, 0x40, 0x1C},
      fakehost::floatBytes(std::numeric_limits<float>::quiet_NaN()),
      fakehost::floatBytes(-std::numeric_limits<float>::quiet_NaN()),
      fakehost::floatBytes(std::numeric_limits<float>::signaling_NaN()),
      {0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const std::vector<uint8_t>& bytes : refused) {
    SCOPED_TRACE(bytes.size());
    Processor proc;
    proc.c().initialize(proc.component(), nullptr);
    proc.setState(250.0f);
    EXPECT_EQ(proc.setStateBytes(bytes), vst3::kResultFalse);
    expectRate(proc, 250.0f);
  }
}

TEST(ProcessorState, OnlyTheFirstFourBytesAreRead) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  // Eight bytes, 250 followed by 500: reading on past the first float would show in the position,
  // the read count or the rate.
  std::vector<uint8_t> bytes = fakehost::floatBytes(250.0f);
  for (uint8_t b : fakehost::floatBytes(500.0f)) bytes.push_back(b);
  fakehost::MemoryStream stream(bytes);
  EXPECT_EQ(proc.c().setState(proc.component(), stream.stream()), vst3::kResultOk);
  EXPECT_EQ(stream.position, 4u);
  EXPECT_EQ(stream.reads, 1);
  expectRate(proc, 250.0f);
}

// The stream's own result code is not trusted; the byte count decides.
TEST(ProcessorState, ByteCountDecidesWhateverTheStreamReturns) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  fakehost::MemoryStream full(fakehost::floatBytes(30.0f));
  full.result = vst3::kResultFalse;
  EXPECT_EQ(proc.c().setState(proc.component(), full.stream()), vst3::kResultOk);
  expectRate(proc, 30.0f);

  fakehost::MemoryStream written;
  written.result = vst3::kResultFalse;
  EXPECT_EQ(proc.c().getState(proc.component(), written.stream()), vst3::kResultOk);
  EXPECT_EQ(written.bytes, fakehost::floatBytes(30.0f));

  // Two of the four bytes are accepted. The single write shows that getState reports the failure
  // and does not retry with the rest.
  fakehost::MemoryStream narrow;
  narrow.limit = 2;
  EXPECT_EQ(proc.c().getState(proc.component(), narrow.stream()), vst3::kResultFalse);
  EXPECT_EQ(narrow.writes, 1);

  fakehost::MemoryStream shortRead(fakehost::floatBytes(40.0f));
  shortRead.limit = 3;
  EXPECT_EQ(proc.c().setState(proc.component(), shortRead.stream()), vst3::kResultFalse);
  expectRate(proc, 30.0f);
}

TEST(ProcessorState, NullStreamIsRefused) {
  Processor proc;
  EXPECT_EQ(proc.c().setState(proc.component(), nullptr), vst3::kResultFalse);
  EXPECT_EQ(proc.c().getState(proc.component(), nullptr), vst3::kResultFalse);
}

TEST(ProcessorState, EveryRateInRangeRoundTripsBitForBit) {
  Processor proc;
  proc.c().initialize(proc.component(), nullptr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> rate(1.0f, 10000.0f);
  // Includes the floats right next to both limits, where a clamp or a conversion that rounds would
  // first show.
  std::vector<float> values = {1.0f, std::nextafter(1.0f, 2.0f), 250.0f,
                               std::nextafter(10000.0f, 0.0f), 10000.0f};
  for (int i = 0; i < 200; ++i) values.push_back(rate(rng));
  for (float v : values) {
    ASSERT_EQ(proc.setState(v), vst3::kResultOk) << v;
    EXPECT_EQ(proc.getState(), fakehost::floatBytes(v)) << v;
  }
}

// The new rate governs the next block, and the output carries on from where it was.
TEST(ProcessorState, SetStateBetweenBlocksKeepsTheOutputContinuous) {
  Processor proc;
  proc.start(48000.0);
  const std::vector<float> first = proc.run({1.0f, 1.0f});
  // Two steps of 10000 / 48000, about 0.20833 each.
  ASSERT_EQ(bits(first[1]), bits(0.41666666f));
  ASSERT_EQ(proc.setState(2400.0f), vst3::kResultOk);
  EXPECT_EQ(bits(proc.record()->state.y), bits(first[1]));
  const std::vector<float> second = proc.run({1.0f, -1.0f});
  const float step = 2400.0f * (1.0f / 48000.0f);
  EXPECT_EQ(bits(second[0]), bits(first[1] + step));
  // Adding and then subtracting the step repeats the limiter's own roundings; shortening this to
  // first[1] could differ in the last bit.
  EXPECT_EQ(bits(second[1]), bits(first[1] + step - step));
}

}  // namespace
}  // namespace processortest
