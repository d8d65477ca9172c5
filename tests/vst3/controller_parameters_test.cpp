/*
 * Checks the controller's single parameter, a rate from 1 to 10000 that the host sees as 0 to 1 on
 * a logarithmic scale: plain is 10000 to the power of normalized. Values enter by two ways, as a
 * normalized number or as the component's saved state, and both limit what they store, while the
 * plain conversion functions do not. Many results are compared bit by bit, so a change in how the
 * power or logarithm is computed can fail these tests even where the difference is one rounding
 * step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/vst3/controller_host.h"
#include "tests/vst3/fake_host/memory_stream.h"

namespace {

using controllertest::bits;
using controllertest::ControllerHost;
using controllertest::kMaxRate;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ControllerParameters, DescribesTheOneParameter) {
  ControllerHost c;
  EXPECT_EQ(c.t->getParameterCount(c.ec), 1);

  vst3::ParameterInfo info;
  // Filled with a pattern first, so that the comparison of the whole record also catches bytes
  // that were not written.
  std::memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(c.t->getParameterInfo(c.ec, 0, &info), vst3::kResultOk);
  EXPECT_EQ(std::memcmp(&info, &ratebound::parameterInfo[0], sizeof info), 0);
  EXPECT_EQ(info.id, kMaxRate);
  EXPECT_EQ(info.title[13], 0);
  // The last unit of a 128-unit text is zero, so the text is terminated and its tail is filled.
  EXPECT_EQ(info.shortTitle[127], 0);
  EXPECT_EQ(info.units[127], 0);
  EXPECT_EQ(info.defaultNormalizedValue, 1.0);
}

TEST(ControllerParameters, InfoForAnotherIndexLeavesTheRecordAlone) {
  ControllerHost c;
  // Index 1 is the first past the end; the negative ones catch a check that tests only the upper
  // bound.
  for (int32_t index : {1, -1, 2, std::numeric_limits<int32_t>::min()}) {
    vst3::ParameterInfo info, before;
    std::memset(&info, 0x5A, sizeof info);
    std::memcpy(&before, &info, sizeof info);
    EXPECT_EQ(c.t->getParameterInfo(c.ec, index, &info), vst3::kResultFalse) << index;
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << index;
  }
}

struct StoreCase {
  double normalized;
  double stored;
};

TEST(ControllerParameters, SetParamNormalizedStoresTheLimitedPlainValue) {
  // 0.5 gives 10000^0.5, which is 100 with a small rounding error that is stored as it stands. 2.0
  // would give 10^8 and is limited to 10000; -1.0 would give 0.0001 and is limited to 1.
  // Infinities end at the same limits.
  const StoreCase cases[] = {
      {0.5, 100.00000000000004},  {1.0, 10000.0},  {2.0, 10000.0}, {-1.0, 1.0}, {0.0, 1.0},
      {0.25, 10.000000000000002}, {kInf, 10000.0}, {-kInf, 1.0},
  };
  for (const StoreCase& k : cases) {
    // A new controller for each case, so no result depends on the value stored before it.
    ControllerHost c;
    EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, k.normalized), vst3::kResultOk);
    EXPECT_EQ(bits(c.plain()), bits(k.stored)) << "normalized " << k.normalized;
  }
}

TEST(ControllerParameters, SetParamNormalizedRefusesUnknownIdsAndNaN) {
  ControllerHost c;
  ASSERT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.5), vst3::kResultOk);
  for (vst3::ParamID id : {0u, 1u, kMaxRate + 1, 0xFFFFFFFFu})
    EXPECT_EQ(c.t->setParamNormalized(c.ec, id, 0.25), vst3::kResultFalse) << id;
  // NaN compares false with both limits, so limiting alone need not catch it; it is refused
  // whatever its sign.
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, kNaN), vst3::kResultFalse);
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, -kNaN), vst3::kResultFalse);
  EXPECT_EQ(c.plain(), 100.00000000000004);
  // The stored value is slightly over 100, yet its logarithm comes back as exactly 0.5.
  EXPECT_EQ(c.t->getParamNormalized(c.ec, kMaxRate), 0.5);
}

TEST(ControllerParameters, ConversionsAreNotLimited) {
  ControllerHost c;
  // The unlimited power overshoots 10000 by a rounding error. Storing the same normalized value,
  // at the end of this test, gives exactly 10000 because of the limit.
  EXPECT_EQ(c.t->normalizedParamToPlain(c.ec, kMaxRate, 1.0), 10000.00000000001);
  EXPECT_EQ(c.t->normalizedParamToPlain(c.ec, kMaxRate, 1.5), 1000000.0000000013);
  // log10(20000) / 4 is about 1.0753, above 1 because 20000 lies past the top of the range.
  EXPECT_EQ(c.t->plainParamToNormalized(c.ec, kMaxRate, 20000), 1.075257498915995);
  EXPECT_EQ(c.t->plainParamToNormalized(c.ec, kMaxRate, 0.5), -0.07525749891599529);
  EXPECT_EQ(c.t->plainParamToNormalized(c.ec, kMaxRate, 100), 0.5);
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 1.0), vst3::kResultOk);
  EXPECT_EQ(c.plain(), 10000.0);
}

TEST(ControllerParameters, UnknownIdsConvertToZero) {
  ControllerHost c;
  for (vst3::ParamID id : {0u, kMaxRate + 1, 0xFFFFFFFFu}) {
    // Comparing bits demands positive zero; an ordinary comparison would also accept -0.0.
    EXPECT_EQ(bits(c.t->normalizedParamToPlain(c.ec, id, 0.5)), bits(0.0));
    EXPECT_EQ(bits(c.t->plainParamToNormalized(c.ec, id, 100.0)), bits(0.0));
    EXPECT_EQ(bits(c.t->getParamNormalized(c.ec, id)), bits(0.0));
  }
}

struct StateCase {
  std::vector<uint8_t> bytes;
  double stored;
};

TEST(ControllerParameters, ComponentStateTakesTheClampedProcessorRate) {
  // The state is a 32-bit float widened to double, so 3.3f is expected as the double nearest to
  // nothing but itself, not as 3.3. Out of range values are limited as in setParamNormalized, and
  // negative zero becomes 1.
  const StateCase cases[] = {
      {{0x00, 0x00, 0x80, 0x3F}, 1.0},
      {{0x00, 0x40, 0x1C, 0x46}, 10000.0},
      {fakehost::floatBytes(20000.0f), 10000.0},
      {fakehost::floatBytes(0.5f), 1.0},
      {fakehost::floatBytes(250.0f), 250.0},
      {fakehost::floatBytes(3.3f), static_cast<double>(3.3f)},
      {fakehost::floatBytes(-0.0f), 1.0},
      {fakehost::floatBytes(static_cast<float>(kInf)), 10000.0},
      {fakehost::floatBytes(static_cast<float>(-kInf)), 1.0},
      {{0x00, 0x00, 0x48, 0x43, 0xFF, 0xFF, 0xFF, 0x7F}, 200.0},  // only the first 4 bytes count
  };
  for (const StateCase& k : cases) {
    ControllerHost c;
    // Starts at about 100, which no case expects, so a state that was ignored cannot pass.
    ASSERT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.5), vst3::kResultOk);
    fakehost::MemoryStream stream(k.bytes);
    EXPECT_EQ(c.t->setComponentState(c.ec, stream.stream()), vst3::kResultOk);
    EXPECT_EQ(bits(c.plain()), bits(k.stored)) << "stored " << k.stored;
    // Only four bytes are consumed, even from the stream that holds eight.
    EXPECT_EQ(stream.position, 4u);
  }
  // The two ends of the range come back as exactly 0 and 1.
  ControllerHost c;
  fakehost::MemoryStream one({0x00, 0x00, 0x80, 0x3F}), top({0x00, 0x40, 0x1C, 0x46});
  ASSERT_EQ(c.t->setComponentState(c.ec, one.stream()), vst3::kResultOk);
  EXPECT_EQ(bits(c.t->getParamNormalized(c.ec, kMaxRate)), bits(0.0));
  ASSERT_EQ(c.t->setComponentState(c.ec, top.stream()), vst3::kResultOk);
  EXPECT_EQ(bits(c.t->getParamNormalized(c.ec, kMaxRate)), bits(1.0));
}

TEST(ControllerParameters, UnusableComponentStateKeepsTheValue) {
  ControllerHost c;
  ASSERT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.5), vst3::kResultOk);
  EXPECT_EQ(c.t->setComponentState(c.ec, nullptr), vst3::kResultFalse);

  fakehost::MemoryStream empty, short3({0x00, 0x00, 0x80}),
      nan(fakehost::floatBytes(static_cast<float>(kNaN)));
  fakehost::MemoryStream limited(fakehost::floatBytes(1.0f));
  // The stream holds a whole float, but this limit of 2 must make the call refuse it like the
  // three-byte one.
  limited.limit = 2;
  // A read that reports failure but delivers 4 bytes is still taken: only the count decides.
  fakehost::MemoryStream failing(fakehost::floatBytes(1000.0f));
  failing.result = vst3::kResultFalse;
  // The refused streams come first because each must leave the value at about 100; the accepted
  // one after the loop changes it to 1000.
  for (fakehost::MemoryStream* s : {&empty, &short3, &nan, &limited}) {
    EXPECT_EQ(c.t->setComponentState(c.ec, s->stream()), vst3::kResultFalse);
    EXPECT_EQ(c.plain(), 100.00000000000004);
  }
  EXPECT_EQ(c.t->setComponentState(c.ec, failing.stream()), vst3::kResultOk);
  EXPECT_EQ(c.plain(), 1000.0);
}

}  // namespace
