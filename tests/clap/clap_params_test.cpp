// The parameter's texts show the rate that runs, rounded to the hundredth, and read back as
// written; a typed text is read whole, and runs at the rate the VST3 module of the same build
// runs at, where its own texts, which it keeps, truncate. The values reach the instance through
// flush.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"
#include "tests/support/typed_rate_texts.h"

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

// The text of the float rate a value runs at, rounded to the hundredth with halves up, worked out
// here in closed form: rate * 100 and the added half are exact in double for every rate of the
// range, so the floor is the rounded count of hundredths.
std::string expectedText(float rate) {
  const long long hundredths = static_cast<long long>(std::floor(rate * 100.0 + 0.5));
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
  return text;
}

std::string shown(const clap::Plugin* plugin, const clap::PluginParams* params, double value) {
  char text[256];
  std::memset(text, 0x5a, sizeof text);
  if (!params->value_to_text(plugin, maxRateId, value, text, sizeof text)) return "(refused)";
  return text;
}

TEST_F(ClapParams, ValueToTextShowsTheRateThatRunsRoundedToTheHundredth) {
  for (double v : textValues()) {
    const std::string text = shown(instance_->plugin(), params_, v);
    if (std::isnan(v)) {
      EXPECT_EQ(text, "nan");
    } else {
      EXPECT_EQ(text, expectedText(rateOf(v))) << "normalized " << v;
    }
  }
}

// CLAP's validator converts values to text, back to a value and to text again, and requires the
// two texts to agree: 100 values evenly over the parameter's range.
TEST_F(ClapParams, TheValidatorsRoundTripGivesTheSameTextTwice) {
  clap::ParamInfo info;
  ASSERT_TRUE(params_->get_info(instance_->plugin(), 0, &info));
  for (int i = 0; i < 100; ++i) {
    const double v = info.min_value + (info.max_value - info.min_value) * i / 99.0;
    const std::string first = shown(instance_->plugin(), params_, v);
    double back = -1.0;
    ASSERT_TRUE(params_->text_to_value(instance_->plugin(), maxRateId, first.c_str(), &back))
        << first;
    EXPECT_GE(back, info.min_value) << first;
    EXPECT_LE(back, info.max_value) << first;
    EXPECT_EQ(shown(instance_->plugin(), params_, back), first) << "value " << v;
  }
}

// What the formats' texts differ in: the VST3 module truncates the double image of the rate,
// which lies a little below the float that runs, and keeps doing so.
TEST_F(ClapParams, ARateTypedAsFiveShowsFiveWhereTheVst3ModuleShowsFourNinetyNine) {
  double vst3Value = -1.0, clapValue = -1.0;
  ASSERT_TRUE(vst3_.parse(u"5", &vst3Value));
  EXPECT_EQ(vst3_.text(vst3Value), u"4.99");
  ASSERT_TRUE(params_->text_to_value(instance_->plugin(), maxRateId, "5", &clapValue));
  EXPECT_EQ(shown(instance_->plugin(), params_, clapValue), "5.00");
  EXPECT_EQ(rateOf(clapValue), rateOf(vst3Value)) << "both run at 5";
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

// A typed text is read whole: a number runs at its rate, held at the nearest end of the range,
// given on the 0..1 scale; anything else is refused and the value is left alone.
TEST_F(ClapParams, TextToValueReadsTheWholeTextOrRefusesIt) {
  for (const auto& [text, taken, rate] : testsupport::typedRateTexts()) {
    double value = -42.0;
    EXPECT_EQ(params_->text_to_value(instance_->plugin(), maxRateId, text.c_str(), &value), taken)
        << '"' << text << '"';
    if (!taken) {
      EXPECT_EQ(value, -42.0) << '"' << text << '"';
      continue;
    }
    EXPECT_GE(value, 0.0) << '"' << text << '"';
    EXPECT_LE(value, 1.0) << '"' << text << '"';
    EXPECT_EQ(rateOf(value), rate) << '"' << text << '"';
  }
  double value = -42.0;
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId ^ 1, "100", &value));
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId, nullptr, &value));
  EXPECT_FALSE(params_->text_to_value(instance_->plugin(), maxRateId, "100", nullptr));
  EXPECT_EQ(value, -42.0);
}

// A fixed sample of 1,000 texts as users type them, spread evenly over the logarithmic range:
// whole numbers typed bare ("440"), which show with two decimals, and two-decimal ones, among
// them the texts that showed a hundredth low before.
std::vector<std::pair<std::string, std::string>> typedTexts() {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"5", "5.00"}, {"1000", "1000.00"}, {"1.20", "1.20"}, {"440", "440.00"}, {"4.99", "4.99"}};
  for (int i = 0; texts.size() < 1000; ++i) {
    const double rate = std::pow(10.0, 4.0 * i / 994.0);
    char typed[32], shows[32];
    if (i % 2 == 0) {
      const long long whole = std::llround(rate);
      std::snprintf(typed, sizeof typed, "%lld", whole);
      std::snprintf(shows, sizeof shows, "%lld.00", whole);
    } else {
      const long long hundredths = std::min(std::llround(rate * 100.0), 1000000LL);
      std::snprintf(typed, sizeof typed, "%lld.%02lld", hundredths / 100, hundredths % 100);
      std::snprintf(shows, sizeof shows, "%s", typed);
    }
    texts.emplace_back(typed, shows);
  }
  return texts;
}

// The float nearest a text of at most two decimals: the double quotient is correctly rounded
// and never lands on a midpoint between floats, so narrowing it rounds once.
float rateNamed(const std::string& shows) {
  const double hundredths = std::round(std::strtod(shows.c_str(), nullptr) * 100.0);
  return static_cast<float>(hundredths / 100.0);
}

// Each typed text, applied through an event at the start of a block and through flush, shows
// back as typed, and the limiter runs at the rate it names: at 1 Hz the first output sample
// after a reset, toward a far input, is exactly one second's step.
TEST_F(ClapParams, TypedTextsShowAsTypedAndTheLimiterRunsAtTheirRate) {
  ASSERT_TRUE(instance_->activate(1.0));
  const float far[1] = {1e9f};
  int failures = 0;
  for (const auto& [typed, shows] : typedTexts()) {
    double value = -1.0;
    ASSERT_TRUE(params_->text_to_value(instance_->plugin(), maxRateId, typed.c_str(), &value))
        << typed;
    const float rate = rateNamed(shows);
    for (bool throughFlush : {false, true}) {
      // Set apart first, so that each path has to change the rate itself.
      instance_->setNormalized(0.5);
      instance_->plugin()->reset(instance_->plugin());
      EventList events;
      if (throughFlush)
        instance_->setNormalized(value);
      else
        events.value(0, value);
      float out[1] = {-1.0f};
      ASSERT_EQ(instance_->process(far, out, 1, &events), clap::kProcessContinueIfNotQuiet);
      const std::string text = shown(instance_->plugin(), params_, instance_->value());
      if ((text != shows || out[0] != rate) && ++failures <= 10)
        ADD_FAILURE() << '"' << typed << "\" through " << (throughFlush ? "flush" : "an event")
                      << " shows \"" << text << "\" and runs at " << out[0] << ", not " << rate;
    }
  }
  EXPECT_EQ(failures, 0);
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
