// The parameter's texts in both directions are the VST3 module's, compared byte for byte with
// what the VST3 module of the same build answers; and the values reach the instance through
// flush.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"

namespace claphost {
namespace {

class ClapParams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.factory()) << module_.error;
    ASSERT_TRUE(vst3_.ok()) << vst3_.error;
    instance_ = std::make_unique<Instance>(module_.factory(), host_);
    ASSERT_NE(instance_->plugin(), nullptr);
    params_ = instance_->params();
  }

  InitializedModule module_;
  Vst3Side vst3_;
  TestHost host_;
  std::unique_ptr<Instance> instance_;
  const clap::PluginParams* params_ = nullptr;
};

std::u16string widened(const char* text) {
  std::u16string units;
  for (; *text; ++text) units.push_back(static_cast<unsigned char>(*text));
  return units;
}

// Every thousandth of the scale, and values no host should send but some will.
std::vector<double> textValues() {
  std::vector<double> values;
  for (int i = 0; i <= 1000; ++i) values.push_back(i / 1000.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {-1.0, -0.0, 1.5, 2.0, 3.7, 1e300, -1e300, inf, -inf,
                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                   std::nextafter(1.0, 0.0), std::nextafter(0.5, 1.0), 0.05, 0.999999})
    values.push_back(v);
  return values;
}

TEST_F(ClapParams, ValueToTextWritesTheVst3TextsForEveryValue) {
  for (double v : textValues()) {
    char text[256];
    std::memset(text, 0x5a, sizeof text);
    ASSERT_TRUE(params_->value_to_text(instance_->plugin(), maxRateId, v, text, sizeof text)) << v;
    EXPECT_EQ(widened(text), vst3_.text(v)) << "normalized " << v;
  }
}

TEST_F(ClapParams, ValueToTextFitsTheCapacityOrWritesNothing) {
  char text[16];
  ASSERT_TRUE(params_->value_to_text(instance_->plugin(), maxRateId, 0.5, text, 7));
  EXPECT_STREQ(text, "100.00");
  std::memset(text, 0x5a, sizeof text);
  EXPECT_FALSE(params_->value_to_text(instance_->plugin(), maxRateId, 0.5, text, 6))
      << "a cut text would show another number";
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[1], 0x5a) << "nothing written beyond what was needed";
  EXPECT_FALSE(params_->value_to_text(instance_->plugin(), maxRateId, 0.5, text, 0));
  EXPECT_EQ(text[1], 0x5a);
  EXPECT_FALSE(params_->value_to_text(instance_->plugin(), maxRateId, 0.5, nullptr, 16));
  EXPECT_FALSE(params_->value_to_text(instance_->plugin(), maxRateId ^ 1, 0.5, text, 16));
}

TEST_F(ClapParams, TextToValueReadsWhatTheVst3ModuleReadsBitForBit) {
  const std::string nines(400, '9');
  for (const std::string& text :
       std::vector<std::string>{"100", "100.00", "1", "1.00", "10000", "10000.00", "20000", "0.5",
                                "0", "0.00", "-5", "-0", "", "abc", "Max", "1e3", " 5", "5 Hz",
                                "15.84", "15.849999", "9999.99", "nan", "inf", "-inf", "3.",
                                ".5", "007", nines, "1" + nines, "0." + nines}) {
    double clapValue = -42.0, vst3Value = -42.0;
    const bool clapOk =
        params_->text_to_value(instance_->plugin(), maxRateId, text.c_str(), &clapValue);
    const bool vst3Ok = vst3_.parse(widened(text.c_str()), &vst3Value);
    EXPECT_EQ(clapOk, vst3Ok) << '"' << text << '"';
    EXPECT_EQ(std::bit_cast<uint64_t>(clapValue), std::bit_cast<uint64_t>(vst3Value))
        << '"' << text << "\": " << clapValue << " vs " << vst3Value;
  }
  double value = -42.0;
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId ^ 1, "100", &value));
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId, nullptr, &value));
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId, "100", nullptr));
  EXPECT_EQ(value, -42.0);
}

// A value typed in comes back as the same text, as a host shows it after the user's entry. (The
// texts truncate their decimals, as the VST3 module's do: a rate whose stored value lies a hair
// below a hundredth, such as 440, shows the hundredth below.)
TEST_F(ClapParams, ATypedRateShowsAsTypedAfterItWasApplied) {
  for (const char* typed : {"1.00", "2.50", "100.00", "10000.00"}) {
    double value = -1.0;
    ASSERT_TRUE(params_->text_to_value(instance_->plugin(), maxRateId, typed, &value));
    instance_->setNormalized(value);
    char shown[64];
    ASSERT_TRUE(params_->value_to_text(instance_->plugin(), maxRateId, instance_->value(), shown,
                                       sizeof shown));
    EXPECT_STREQ(shown, typed);
  }
}

struct FlushCase {
  const char* name;
  double value;
  double expectedNormalized;  // NaN: unchanged from the value before
};

class ClapFlush : public ClapParams, public ::testing::WithParamInterface<FlushCase> {};

// flush applies values while not processing, held within the range as the VST3 module holds
// them; a NaN changes nothing.
TEST_P(ClapFlush, AppliesTheValueHeldWithinTheRange) {
  const FlushCase& c = GetParam();
  instance_->setNormalized(0.25);
  const double before = instance_->value();
  instance_->setNormalized(c.value);
  const double expected = std::isnan(c.expectedNormalized) ? before : c.expectedNormalized;
  EXPECT_EQ(instance_->value(), expected);
}

const double inf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    Values, ClapFlush,
    ::testing::Values(FlushCase{"half", 0.5, normalizedOf(rateOf(0.5))},
                      FlushCase{"zero", 0.0, 0.0}, FlushCase{"one", 1.0, 1.0},
                      FlushCase{"above", 7.0, 1.0}, FlushCase{"below", -3.0, 0.0},
                      FlushCase{"plusInfinity", inf, 1.0}, FlushCase{"minusInfinity", -inf, 0.0},
                      FlushCase{"nan", std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::quiet_NaN()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace claphost
