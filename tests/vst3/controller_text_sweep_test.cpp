// Every class of double and of UTF-16 text through the two text operations. Built with the
// sanitizers, this is where a read or write out of bounds or an undefined conversion shows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/vst3/controller_host.h"

namespace {

using controllertest::ControllerHost;
using controllertest::kMaxRate;

constexpr char16_t kSentinel = 0xBEEF;
constexpr size_t kGuard = 64;

double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

// Writes the text of one normalized value into the front of a larger guarded buffer; returns
// false (with a message) when more than 128 units were written or the text is unterminated.
bool formatsWithin128Units(ControllerHost& c, double normalized) {
  char16_t buffer[128 + kGuard];
  for (char16_t& u : buffer) u = kSentinel;
  if (c.t->getParamStringByValue(c.ec, kMaxRate, normalized, buffer) != vst3::kResultOk) {
    ADD_FAILURE() << "refused " << normalized;
    return false;
  }
  size_t length = 0;
  while (length < 128 && buffer[length] != 0) ++length;
  bool ok = length < 128;
  for (size_t i = 128; i < 128 + kGuard; ++i) ok = ok && buffer[i] == kSentinel;
  for (size_t i = 0; ok && i < length; ++i) {
    const char16_t u = buffer[i];
    ok = (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'e' || u == u'i' ||
         u == u'n' || u == u'f' || u == u'a';
  }
  if (!ok)
    ADD_FAILURE() << "normalized " << normalized << " (bits 0x" << std::hex
                  << std::bit_cast<uint64_t>(normalized) << ")";
  return ok;
}

TEST(ControllerTextSweep, EveryDoubleClassFormatsWithin128Units) {
  ControllerHost c;
  std::vector<double> values;
  const uint64_t classes[] = {
      0x0000000000000000, 0x8000000000000000,                      // zeros
      0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x800FFFFFFFFFFFFF,  // denormals
      0x7FF0000000000000, 0xFFF0000000000000,                      // infinities
      0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x7FFFFFFFFFFFFFFF,
      0xFFF4000000000000,  // NaN payloads, quiet and signalling
      0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF, 0x0010000000000000,  // extremes of the normals
  };
  for (uint64_t b : classes) values.push_back(fromBits(b));
  // Around the edges of the fixed text, of an infinite plain value, and of the range.
  for (double centre : {0.0, 1.0, 31.0, 77.0, 77.06, 77.1, -77.0, -80.0, 30.999, 1e-300})
    for (int step = -200; step <= 200; ++step)
      values.push_back(centre + step * (std::abs(centre) + 1) * 1e-5);
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> useful(-100.0, 100.0);
  for (int i = 0; i < 150000; ++i) values.push_back(fromBits(random()));
  for (int i = 0; i < 150000; ++i) values.push_back(useful(random));

  size_t failures = 0;
  for (double v : values)
    if (!formatsWithin128Units(c, v) && ++failures > 10) break;
  EXPECT_EQ(failures, 0u);
}

TEST(ControllerTextSweep, RandomTextsGiveFiniteValuesOrARefusal) {
  ControllerHost c;
  std::mt19937_64 random(7);
  // Mostly the units the parser cares about, some of everything else.
  const char16_t alphabet[] = u"0123456789.-+e ,";
  size_t failures = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    std::vector<char16_t> text(random() % 40);
    for (char16_t& u : text) {
      const uint64_t r = random();
      u = r % 4 ? alphabet[(r >> 8) % 16] : static_cast<char16_t>(r >> 16);
      if (u == 0) u = u'7';
    }
    if (i % 1000 == 0) text.assign(300 + random() % 300, u'9');
    text.push_back(0);
    double v = -12345.0;
    const vst3::tresult r = c.t->getParamValueByString(c.ec, kMaxRate, text.data(), &v);
    if (r == vst3::kResultOk ? !std::isfinite(v) : (r != vst3::kResultFalse || v != -12345.0))
      ++failures;
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
