// Every text of the range through the texts of the formats whose texts we define: each
// two-decimal text from 1.00 to 10000.00 reads back to itself, directly and through the 0..1
// scale, and each whole-number rate shows as itself. Built with the sanitizers, this is also
// where a read or write outside a buffer of the exact digit arithmetic shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/limiter_control.h"
#include "core/parameter_text.h"
#include "core/parameters.h"
#include "core/value_text.h"

namespace {

using namespace ratebound;

// Counts the mismatches and reports the first few, so that a fault shows its pattern without a
// million lines.
class Mismatches {
 public:
  void check(bool ok, const char* what, const char* typed, const char* got) {
    if (ok) return;
    if (++count_ <= 10) ADD_FAILURE() << what << ": \"" << typed << "\" gave \"" << got << "\"";
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

TEST(RateTextSweep, EveryTwoDecimalTextOfTheRangeReadsBackToItself) {
  Mismatches mismatches;
  char typed[32], text[valueTextCapacity];
  for (int hundredths = 100; hundredths <= 1000000; ++hundredths) {
    std::snprintf(typed, sizeof typed, "%d.%02d", hundredths / 100, hundredths % 100);
    float rate = 0.0f;
    const bool read = textToRate(typed, &rate);
    rateToText(rate, text);
    mismatches.check(read && std::strcmp(text, typed) == 0, "rate", typed, text);
    // A text that names a float (a multiple of 0.25) runs at exactly that rate.
    if (hundredths % 25 == 0)
      mismatches.check(static_cast<double>(rate) * 100.0 == hundredths, "exact", typed, text);
    double normalized = -1.0;
    const bool readNormalized = rateTextToNormalized(paramIndexMaxRate, typed, &normalized);
    float runs = 0.0f;
    const bool runsOk = rateFromNormalized(normalized, &runs);
    normalizedToRateText(paramIndexMaxRate, normalized, text);
    mismatches.check(readNormalized && runsOk && runs == rate && normalized >= 0.0 &&
                         normalized <= 1.0 && std::strcmp(text, typed) == 0,
                     "normalized", typed, text);
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(RateTextSweep, EveryWholeNumberRateShowsAsItself) {
  Mismatches mismatches;
  char typed[32], expected[32], text[valueTextCapacity];
  for (int n = 1; n <= 10000; ++n) {
    std::snprintf(typed, sizeof typed, "%d", n);
    std::snprintf(expected, sizeof expected, "%d.00", n);
    rateToText(static_cast<float>(n), text);
    mismatches.check(std::strcmp(text, expected) == 0, "shown", typed, text);
    float rate = 0.0f;
    mismatches.check(textToRate(typed, &rate) && rate == static_cast<float>(n), "typed", typed,
                     typed);
    double normalized = -1.0;
    float runs = 0.0f;
    const bool read = rateTextToNormalized(paramIndexMaxRate, typed, &normalized) &&
                      rateFromNormalized(normalized, &runs);
    normalizedToRateText(paramIndexMaxRate, normalized, text);
    mismatches.check(read && runs == static_cast<float>(n) && std::strcmp(text, expected) == 0,
                     "normalized", typed, text);
  }
  EXPECT_EQ(mismatches.count(), 0);
}

}  // namespace
