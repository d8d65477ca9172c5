#include <float.h>
#include <stdint.h>
#include <bit>

#include "core/value_text.h"

namespace ratebound {

namespace {

// The exact decimal digits of m * 2^e, from the binary value itself: every float, and every
// midpoint between two neighbouring floats, has a finite decimal expansion, so texts can be made
// and compared without any rounding of their own. Little-endian 32-bit limbs hold up to 2^192:
// the integer part of the largest float (below 2^128) and the fraction of a midpoint between two
// denormals (150 binary places, times 10 while a digit is taken).
class DyadicDigits {
 public:
  // m has at most 32 significant bits; -160 <= e <= 130.
  DyadicDigits(uint64_t m, int32_t e) {
    if (e >= 0) {
      setShifted(whole_, m, e);
    } else {
      places_ = -e;
      if (places_ < 64) setShifted(whole_, m >> places_, 0);
      setShifted(fraction_, m, 0);
      maskFraction();
    }
  }

  // The digits of the integer part, most significant first, without leading zeros (none for 0);
  // returns their count. digits holds 40 bytes.
  int32_t wholeDigits(char* digits) const {
    uint32_t x[kLimbs];
    for (int32_t i = 0; i < kLimbs; ++i) x[i] = whole_[i];
    char reversed[40];
    int32_t n = 0;
    while (!isZero(x)) {
      uint64_t remainder = 0;
      for (int32_t i = kLimbs - 1; i >= 0; --i) {
        const uint64_t part = (remainder << 32) | x[i];
        x[i] = static_cast<uint32_t>(part / 10);
        remainder = part % 10;
      }
      reversed[n++] = static_cast<char>('0' + remainder);
    }
    for (int32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
  }

  // True while digits other than the endless zeros are left in the fraction.
  bool fractionLeft() const { return !isZero(fraction_); }

  // The next digit of the fraction (0 once it has ended).
  int32_t nextFractionDigit() {
    uint64_t carry = 0;
    for (int32_t i = 0; i < kLimbs; ++i) {
      const uint64_t part = static_cast<uint64_t>(fraction_[i]) * 10 + carry;
      fraction_[i] = static_cast<uint32_t>(part);
      carry = part >> 32;
    }
    // The fraction is below 2^places_, so ten times it is below 2^(places_ + 4): the digit is
    // the bits from places_ up.
    const int32_t limb = places_ / 32, bit = places_ % 32;
    uint64_t high = fraction_[limb] >> bit;
    if (limb + 1 < kLimbs && bit > 0) high |= static_cast<uint64_t>(fraction_[limb + 1]) << (32 - bit);
    maskFraction();
    return static_cast<int32_t>(high);
  }

 private:
  static constexpr int32_t kLimbs = 6;

  static bool isZero(const uint32_t* x) {
    for (int32_t i = 0; i < kLimbs; ++i)
      if (x[i]) return false;
    return true;
  }

  static void setShifted(uint32_t* x, uint64_t m, int32_t shift) {
    for (int32_t i = 0; i < kLimbs; ++i) x[i] = 0;
    const int32_t limb = shift / 32, bit = shift % 32;
    const uint64_t low = m << bit;
    const uint64_t high = bit > 0 ? m >> (64 - bit) : 0;
    const uint32_t parts[3] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                               static_cast<uint32_t>(high)};
    for (int32_t i = 0; i < 3 && limb + i < kLimbs; ++i) x[limb + i] = parts[i];
  }

  // Keeps the bits below places_.
  void maskFraction() {
    const int32_t limb = places_ / 32, bit = places_ % 32;
    for (int32_t i = limb; i < kLimbs; ++i) {
      if (i == limb)
        fraction_[i] &= (uint32_t{1} << bit) - 1;
      else
        fraction_[i] = 0;
    }
  }

  uint32_t whole_[kLimbs] = {};
  uint32_t fraction_[kLimbs] = {};
  int32_t places_ = 0;
};

// A finite float or double as m * 2^e with the trailing zero bits of m removed, so that m of a
// float, or of a midpoint between two floats, fits 32 bits.
DyadicDigits digitsOf(double magnitude) {
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude) & ~(uint64_t{1} << 63);
  const int32_t field = static_cast<int32_t>(bits >> 52);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int32_t e = -1074;
  if (field > 0) {
    m |= uint64_t{1} << 52;
    e = field - 1075;
  }
  if (m == 0) return DyadicDigits(0, 0);
  while ((m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  return DyadicDigits(m, e);
}

int32_t writeBytes(const char* from, char* text, int32_t i) {
  for (; *from; ++from) text[i++] = *from;
  return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Beyond this many decimal places a number is out of every float's reach either way, so the
// exponent is held there while it is read: no overflow, whatever the text, and the comparison
// still sees a number far above or below every float.
constexpr int64_t kExponentBound = int64_t{1} << 40;

// A number typed as a whole text: spaces (ASCII space or tab), an optional sign, digits with an
// optional "." and digits (at least one digit in all), an optional "e" or "E" with an optional
// sign and digits, spaces. Its value is 0.D * 10^point, D the significant digits (those from the
// first nonzero one on, without the "."); trailing zeros do not count.
struct DecimalText {
  bool valid = false;
  bool negative = false;
  bool zero = true;
  const char* whole = nullptr;  // the digits before the "."
  int64_t wholeCount = 0;
  const char* fraction = nullptr;  // the digits after it
  int64_t fractionCount = 0;
  int64_t first = 0;  // the index of the first significant digit among whole then fraction
  int64_t point = 0;

  explicit DecimalText(const char* text) {
    const char* c = text;
    while (isSpace(*c)) ++c;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    whole = c;
    while (isDigit(*c)) ++c;
    wholeCount = c - whole;
    fraction = c;
    if (*c == '.') {
      fraction = ++c;
      while (isDigit(*c)) ++c;
      fractionCount = c - fraction;
    }
    if (wholeCount + fractionCount == 0) return;
    int64_t exponent = 0;
    if (*c == 'e' || *c == 'E') {
      ++c;
      bool exponentNegative = false;
      if (*c == '+' || *c == '-') exponentNegative = *c++ == '-';
      if (!isDigit(*c)) return;
      for (; isDigit(*c); ++c)
        if (exponent < kExponentBound) exponent = exponent * 10 + (*c - '0');
      if (exponent > kExponentBound) exponent = kExponentBound;
      if (exponentNegative) exponent = -exponent;
    }
    while (isSpace(*c)) ++c;
    if (*c != '\0') return;
    valid = true;
    const int64_t count = wholeCount + fractionCount;
    while (first < count && digit(first) == 0) ++first;
    zero = first == count;
    point = wholeCount - first + exponent;
  }

  // Digit i among the whole digits then the fraction digits; 0 past the last.
  int32_t digit(int64_t i) const {
    if (i < wholeCount) return whole[i] - '0';
    i -= wholeCount;
    return i < fractionCount ? fraction[i] - '0' : 0;
  }

  bool digitsLeft(int64_t i) const { return i < wholeCount + fractionCount; }

  // A double within a few of its units of the number, for the first guess of the exact search.
  double approximate() const {
    if (zero) return 0.0;
    // Any float's magnitude lies between 10^-46 and 10^39.
    if (point > 40) return negative ? -DBL_MAX : DBL_MAX;
    if (point < -50) return 0.0;
    uint64_t m = 0;
    int32_t taken = 0;
    for (; taken < 19 && digitsLeft(first + taken); ++taken) m = m * 10 + digit(first + taken);
    int32_t scale = static_cast<int32_t>(point) - taken;
    double power = 1.0;
    for (int32_t k = scale < 0 ? -scale : scale; k > 0; --k) power *= 10.0;
    const double v = scale < 0 ? static_cast<double>(m) / power : static_cast<double>(m) * power;
    return negative ? -v : v;
  }
};

// The significant digits of |x| (finite, nonzero) in the form of DecimalText: 0.D * 10^point.
class SignificantDigits {
 public:
  explicit SignificantDigits(double x) : digits_(digitsOf(x)) {
    wholeCount_ = digits_.wholeDigits(whole_);
    point_ = wholeCount_;
    if (wholeCount_ == 0) {
      // Leading zeros of the fraction move the point; x is nonzero, so a digit comes.
      while ((pending_ = digits_.nextFractionDigit()) == 0) --point_;
    }
  }

  int64_t point() const { return point_; }

  // The next significant digit, 0 once they have ended.
  int32_t next() {
    if (taken_ < wholeCount_) return whole_[taken_++] - '0';
    if (pending_ >= 0) {
      const int32_t d = pending_;
      pending_ = -1;
      return d;
    }
    return digits_.nextFractionDigit();
  }

  bool left() const { return taken_ < wholeCount_ || pending_ >= 0 || digits_.fractionLeft(); }

 private:
  DyadicDigits digits_;
  char whole_[40];
  int32_t wholeCount_ = 0;
  int32_t taken_ = 0;
  int32_t pending_ = -1;
  int64_t point_ = 0;
};

// -1, 0 or 1 as the magnitude of the text (nonzero) is below, equal to or above |x| (finite,
// nonzero), exactly.
int32_t compareMagnitude(const DecimalText& d, double x) {
  SignificantDigits digits(x);
  if (d.point != digits.point()) return d.point < digits.point() ? -1 : 1;
  for (int64_t i = d.first; d.digitsLeft(i) || digits.left(); ++i) {
    const int32_t mine = d.digit(i);
    const int32_t theirs = digits.next();
    if (mine != theirs) return mine < theirs ? -1 : 1;
  }
  return 0;
}

// -1, 0 or 1 as the number the text names is below, equal to or above x (finite), exactly.
int32_t compareText(const DecimalText& d, double x) {
  const int32_t textSign = d.zero ? 0 : (d.negative ? -1 : 1);
  const int32_t xSign = x == 0.0 ? 0 : (x < 0.0 ? -1 : 1);
  if (textSign != xSign) return textSign < xSign ? -1 : 1;
  if (textSign == 0) return 0;
  const int32_t magnitude = compareMagnitude(d, x);
  return textSign < 0 ? -magnitude : magnitude;
}

// The neighbouring floats of a finite one, toward +inf and toward -inf (zero's are the smallest
// denormals).
float nextUp(float v) {
  const uint32_t b = std::bit_cast<uint32_t>(v);
  if (v == 0.0f) return std::bit_cast<float>(uint32_t{1});
  return std::bit_cast<float>(v > 0.0f ? b + 1 : b - 1);
}

float nextDown(float v) { return -nextUp(-v); }

// A midpoint between two floats needs one bit more than a float: in double it is exact.
double midpoint(float a, float b) { return (static_cast<double>(a) + static_cast<double>(b)) * 0.5; }

bool evenMantissa(float v) { return (std::bit_cast<uint32_t>(v) & 1) == 0; }

}  // namespace

void floatToText(float value, char* text) {
  int32_t i = 0;
  if (value != value) {
    i = writeBytes("nan", text, i);
  } else {
    if (value < 0.0f) text[i++] = '-';
    const float magnitude = value < 0.0f ? -value : value;
    if (magnitude > FLT_MAX) {
      i = writeBytes("inf", text, i);
    } else {
      DyadicDigits digits = digitsOf(magnitude);
      // One more place than written, so that a carry from rounding up has room.
      char whole[41];
      whole[0] = '0';
      const int32_t count = digits.wholeDigits(whole + 1) + 1;
      const int32_t first = digits.nextFractionDigit();
      const int32_t second = digits.nextFractionDigit();
      // The third decimal decides: 5 and above is at least half a hundredth, and an exact half
      // rounds away from zero too.
      int32_t hundredths = first * 10 + second;
      if (digits.nextFractionDigit() >= 5) ++hundredths;
      if (hundredths == 100) {
        hundredths = 0;
        int32_t k = count - 1;
        while (whole[k] == '9') whole[k--] = '0';
        ++whole[k];
      }
      // The leading zero stays only where it is the whole integer part or took the carry.
      int32_t start = whole[0] == '0' ? 1 : 0;
      if (start == count) start = count - 1;
      for (int32_t k = start; k < count; ++k) text[i++] = whole[k];
      text[i++] = '.';
      text[i++] = static_cast<char>('0' + hundredths / 10);
      text[i++] = static_cast<char>('0' + hundredths % 10);
    }
  }
  text[i] = '\0';
}

bool textToFloatWithin(const char* text, float low, float high, float* value) {
  const DecimalText d(text);
  if (!d.valid) return false;
  // A first guess within a float or two of the answer, then the exact comparisons with the
  // midpoints decide.
  const double approximate = d.approximate();
  float v = low;
  if (approximate >= static_cast<double>(high))
    v = high;
  else if (approximate > static_cast<double>(low))
    v = static_cast<float>(approximate);
  if (v < low) v = low;
  if (v > high) v = high;
  // Each step moves one way only, so the walk ends; at a midpoint the even neighbour wins, as in
  // every correctly rounded conversion.
  for (;;) {
    if (v > low) {
      const float below = nextDown(v);
      const int32_t c = compareText(d, midpoint(below, v));
      if (c < 0 || (c == 0 && evenMantissa(below))) {
        v = below;
        continue;
      }
    }
    if (v < high) {
      const float above = nextUp(v);
      const int32_t c = compareText(d, midpoint(v, above));
      if (c > 0 || (c == 0 && evenMantissa(above))) {
        v = above;
        continue;
      }
    }
    *value = v;
    return true;
  }
}

}  // namespace ratebound
