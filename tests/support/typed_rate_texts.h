// Typed texts and what the formats whose texts we define (CLAP, AU) make of them: a text is read
// whole as a number, or refused with the host's value kept; a number beyond the range runs at its
// nearest end. The same table for each format's host, so that they cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TypedRateText {
  std::string text;
  bool taken;
  float rate;  // the rate it runs at, where taken
};

inline std::vector<TypedRateText> typedRateTexts() {
  return {
      {"100", true, 100.0f},        {"100.00", true, 100.0f},     {"15.84", true, 15.84f},
      {"1.20", true, 1.2f},         {"5.", true, 5.0f},           {"+5", true, 5.0f},
      {" \t42 ", true, 42.0f},      {"1e3", true, 1000.0f},       {"2.5E+2", true, 250.0f},
      {".5e1", true, 5.0f},         {"12.5e-1", true, 1.25f},     {"0", true, 1.0f},
      {"0.00", true, 1.0f},         {"-0", true, 1.0f},           {"0.5", true, 1.0f},
      {".5", true, 1.0f},           {"-5", true, 1.0f},           {"1e-999", true, 1.0f},
      {"-1e999", true, 1.0f},       {"20000", true, 10000.0f},    {"1e999", true, 10000.0f},
      {std::string(200, '9'), true, 10000.0f},
      {"1,000", false, 0.0f},       {"100abc", false, 0.0f},      {"4.99 units", false, 0.0f},
      {"", false, 0.0f},            {" ", false, 0.0f},           {".", false, 0.0f},
      {"-", false, 0.0f},           {"e3", false, 0.0f},          {"1e", false, 0.0f},
      {"1e+", false, 0.0f},         {"5 5", false, 0.0f},         {"- 5", false, 0.0f},
      {"0x10", false, 0.0f},        {"nan", false, 0.0f},         {"inf", false, 0.0f},
      {"-inf", false, 0.0f},        {"5\n", false, 0.0f},         {"abc", false, 0.0f},
  };
}

}  // namespace testsupport
