#include "core/value_text.h"

#include <float.h>
#include <stdint.h>
#include <bit>

namespace ratebound {

namespace {

// The place value of the second decimal is the 64-bit product 0.1 * 0.1, one unit in the last
// place above the double nearest 0.01: with the nearer value, texts such as that of 0.05 change.
constexpr double hundredth = 0.1 * 0.1;
static_assert(std::bit_cast<uint64_t>(hundredth) == 0x3F847AE147AE147Cu);

// From here on the integer digits of the loop below would no longer fit 128 units.
constexpr double fixedLimit = 1e124;
constexpr double fixedLimitSigned = 1e123;

// A quotient of the digit loop truncated toward zero, as a digit unit. The loop keeps quotients
// within (-1, 10); the clamp only guarantees that no rounding surprise can ever convert an
// out-of-range double to an integer or write a unit that is not a digit.
template <typename Unit>
Unit digitUnit(double quotient) {
  int32_t d = 0;
  if (quotient >= 10.0)
    d = 9;
  else if (quotient > -1.0)
    d = static_cast<int32_t>(quotient);
  return static_cast<Unit>('0' + d);
}

template <typename Unit>
int32_t writeUnits(const char* text, Unit* s, int32_t i) {
  for (; *text; ++text) s[i++] = static_cast<Unit>(*text);
  return i;
}

// The two-decimal text of 0 <= p < fixedLimit, without the terminator; returns the next position.
// Every operation is a 64-bit one in exactly this order, so the text is the same on every platform.
// The digits are truncated: a value just below a boundary loses a hundredth (99.99 shows as 99.98).
template <typename Unit>
int32_t writeFixed(double p, Unit* s, int32_t i) {
  if (p < 1.0) {
    s[i++] = '0';
  } else {
    double m = 1.0;
    do m *= 10.0;
    while (!(m > p));
    m *= 0.1;
    while (m >= 1.0) {
      const Unit unit = digitUnit<Unit>(p / m);
      s[i++] = unit;
      p -= static_cast<double>(unit - '0') * m;
      m *= 0.1;
    }
  }
  s[i] = '.';
  const Unit d1 = digitUnit<Unit>(p / 0.1);
  s[i + 1] = d1;
  p -= static_cast<double>(d1 - '0') * 0.1;
  s[i + 2] = digitUnit<Unit>(p / hundredth);
  return i + 3;
}

// Values too large for the fixed text: the same two truncated decimals on a mantissa from 1 to
// below 10, then "e" and the decimal exponent ("1.79e308"). At most 8 units.
template <typename Unit>
int32_t writeScientific(double p, Unit* s, int32_t i) {
  int32_t exponent = 0;
  while (p >= 10.0) {
    p /= 10.0;
    ++exponent;
  }
  i = writeFixed(p, s, i);
  s[i++] = 'e';
  Unit digits[4];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<Unit>('0' + exponent % 10);
    exponent /= 10;
  } while (exponent > 0);
  while (n > 0) s[i++] = digits[--n];
  return i;
}

template <typename Unit>
void writeText(double plain, Unit* string) {
  int32_t i = 0;
  if (plain != plain) {
    i = writeUnits("nan", string, i);
  } else {
    // The mapping never yields a negative value; a sign keeps a direct caller's text truthful,
    // and costs one integer digit of the room.
    double limit = fixedLimit;
    if (plain < 0.0) {
      string[i++] = '-';
      plain = -plain;
      limit = fixedLimitSigned;
    }
    if (plain >= limit) {
      if (plain > DBL_MAX)
        i = writeUnits("inf", string, i);
      else
        i = writeScientific(plain, string, i);
    } else {
      i = writeFixed(plain, string, i);
    }
  }
  string[i] = 0;
}

template <typename Unit>
bool isDigit(Unit unit) {
  return unit >= '0' && unit <= '9';
}

template <typename Unit>
double readText(const Unit* text) {
  int32_t j = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    j = 1;
  }
  double v = 0.0;
  while (isDigit(text[j])) {
    v = v * 10.0 + static_cast<double>(text[j] - '0');
    ++j;
  }
  // text[j] is "." and so not the terminator: looking at text[j + 1] stays inside the text.
  if (text[j] == '.' && isDigit(text[j + 1])) {
    ++j;
    // Each place value is the running product of factors 0.1, not the nearest double of 10^-n.
    double k = 1.0;
    while (isDigit(text[j])) {
      k *= 0.1;
      v = v + static_cast<double>(text[j] - '0') * k;
      ++j;
    }
  }
  return negative ? -v : v;
}

}  // namespace

void plainToText(double plain, char16_t* text) { writeText(plain, text); }
void plainToText(double plain, char* text) { writeText(plain, text); }

double textToPlain(const char16_t* text) { return readText(text); }
double textToPlain(const char* text) { return readText(text); }

}  // namespace ratebound
