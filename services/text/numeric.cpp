// Numeric text: the single-precision store, the written form of a number,
// the number a text begins with, and rounding to a 16-bit whole number.
#include "services/text/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "dos/names.h"
#include "services/errors/error_numbers.h"
#include "services/errors/run_error.h"

namespace modscout {
namespace {

// ---------------------------------------------------------------------------
// Storing as single precision.

// Values of this magnitude or more round to infinity when made single:
// halfway between the largest single and 2^128, where the tie goes to the
// even neighbour 2^128.
constexpr Extended kSingleOverflowThreshold = 0x1.ffffffp+127L;

// ---------------------------------------------------------------------------
// The written form of a number.

// Decimal digits d1 ... dk of a magnitude with the power of ten of d1.
struct DecimalDigits {
  std::string digits;
  int leading_exponent = 0;
};

// The exact decimal expansion of a double. A widened single has at most
// 112 significant decimal digits, so 121 digits hold it exactly (glibc
// prints the exact binary value).
DecimalDigits ExactDigits(double magnitude) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.120e", magnitude);
  DecimalDigits result;
  const char* cursor = buffer;
  for (; *cursor != 'e'; ++cursor) {
    if (*cursor != '.') result.digits.push_back(*cursor);
  }
  result.leading_exponent = std::atoi(cursor + 1);
  return result;
}

// Cuts the digits to `count` significant ones, raising the last one when the
// next digit is 5 or more (half up). A carry out of the first digit becomes
// a 1 one decimal place higher.
void RoundHalfUp(DecimalDigits& number, size_t count) {
  if (number.digits.size() <= count) return;
  const bool round_up = number.digits[count] >= '5';
  number.digits.resize(count);
  if (!round_up) return;
  for (size_t i = count; i-- > 0;) {
    if (number.digits[i] != '9') {
      ++number.digits[i];
      return;
    }
    number.digits[i] = '0';
  }
  number.digits.insert(number.digits.begin(), '1');
  number.digits.resize(count);
  ++number.leading_exponent;
}

void DropTrailingZeros(DecimalDigits& number) {
  while (number.digits.size() > 1 && number.digits.back() == '0') number.digits.pop_back();
}

// Seven significant digits at most, rounded first to 16 and then to 7.
DecimalDigits SignificantDigits(float magnitude) {
  if (magnitude == 0.0f) return DecimalDigits{"0", 0};
  DecimalDigits number = ExactDigits(static_cast<double>(magnitude));
  RoundHalfUp(number, 16);
  RoundHalfUp(number, 7);
  DropTrailingZeros(number);
  return number;
}

// Digits with the point placed: at most seven before and seven after it.
std::string PlainForm(const std::string& digits, int before_point) {
  const int count = static_cast<int>(digits.size());
  if (before_point >= count) return digits + std::string(before_point - count, '0');
  if (before_point > 0) return digits.substr(0, before_point) + "." + digits.substr(before_point);
  return "." + std::string(-before_point, '0') + digits;
}

// d1[.d2...dk]E+nn with the exponent of d1 in at least two digits.
std::string ExponentForm(const std::string& digits, int leading_exponent) {
  std::string text(1, digits[0]);
  if (digits.size() > 1) text += "." + digits.substr(1);
  const int magnitude = std::abs(leading_exponent);
  text += leading_exponent < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

// ---------------------------------------------------------------------------
// Reading a number from a text.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a number was followed by, and what the type mark check needs of it.
struct ReadNumber {
  double value = 0.0;
  bool has_digit = false;
  bool has_point_or_exponent = false;
  // The value as written with its sign, for the type mark ranges.
  double written_value = 0.0;
  char next = '\0';  // the character right after the number; '\0' when none
  bool has_next = false;
};

// Whether the number satisfies the type mark after it, if there is one.
bool SatisfiesTypeMark(const ReadNumber& number) {
  if (!number.has_next) return true;
  double low;
  double high;
  if (number.next == '%') {
    low = -32768.0;
    high = 32767.0;
  } else if (number.next == '&') {
    low = -2147483648.0;
    high = 2147483647.0;
  } else {
    return true;  // '!' and '#' are accepted; anything else is no type mark
  }
  return number.has_digit && !number.has_point_or_exponent && number.written_value >= low &&
         number.written_value <= high;
}

// Walks the decimal form: at most 255 characters, with blanks, tabs, line
// feeds and carriage returns passed over wherever they stand.
class DecimalCursor {
 public:
  static constexpr size_t kWindow = 255;

  DecimalCursor(const Text& text, size_t start)
      : text_(text), position_(start), end_(std::min(text.size(), start + kWindow)) {}

  // The next character that is not passed over, or '\0' at the end.
  bool AtEnd() {
    SkipPassedOver();
    return position_ >= end_;
  }
  char Peek() { return AtEnd() ? '\0' : text_[position_]; }
  void Advance() { ++position_; }

 private:
  void SkipPassedOver() {
    while (position_ < end_) {
      const char c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  const Text& text_;
  size_t position_;
  size_t end_;
};

constexpr int kMaxSignificantDigits = 18;
constexpr int kMaxExponent = 32767;

// The significant digits gathered from a mantissa and the power of ten that
// places them.
struct Mantissa {
  std::string digits;  // without leading zeros, at most 18
  int scale = 0;
  bool has_digit = false;
  bool has_point = false;
};

Mantissa ReadMantissa(DecimalCursor& cursor) {
  Mantissa mantissa;
  for (;;) {
    const char c = cursor.Peek();
    if (c == '.' && !mantissa.has_point) {
      mantissa.has_point = true;
    } else if (IsDigit(c)) {
      mantissa.has_digit = true;
      const bool leading_zero = c == '0' && mantissa.digits.empty();
      if (leading_zero) {
        if (mantissa.has_point) --mantissa.scale;
      } else if (mantissa.digits.size() < kMaxSignificantDigits) {
        mantissa.digits.push_back(c);
        if (mantissa.has_point) --mantissa.scale;
      } else if (!mantissa.has_point) {
        ++mantissa.scale;  // a further digit counts as a zero before the point
      }
    } else {
      return mantissa;
    }
    cursor.Advance();
  }
}

// An exponent after its letter: optional sign, digits; none at all is 0.
// Returns whether a letter was there.
bool ReadExponent(DecimalCursor& cursor, int& exponent) {
  exponent = 0;
  const char letter = dos::CapitalOf(cursor.Peek());
  if (letter != 'E' && letter != 'D') return false;
  cursor.Advance();
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }
  while (IsDigit(cursor.Peek())) {
    exponent = std::min(kMaxExponent, exponent * 10 + (cursor.Peek() - '0'));
    cursor.Advance();
  }
  if (negative) exponent = -exponent;
  return true;
}

// digits x 10^power rounded to the nearest double; at or above the largest
// double is an overflow (error 6 into `error`), below the smallest
// subnormal gives 0.
double DecimalValue(const std::string& digits, int power, int& error) {
  if (digits.empty()) return 0.0;
  const std::string text = digits + "e" + std::to_string(power);
  double value = 0.0;
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
  const int leading_exponent = power + static_cast<int>(digits.size()) - 1;
  if (result == std::errc::result_out_of_range && leading_exponent < 0) return 0.0;
  if (result == std::errc::result_out_of_range || !(value < DBL_MAX)) error = kOverflow;
  return value;
}

ReadNumber ReadDecimal(const Text& text, size_t start, int& error) {
  DecimalCursor cursor(text, start);
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }
  const Mantissa mantissa = ReadMantissa(cursor);
  int exponent = 0;
  const bool has_exponent = ReadExponent(cursor, exponent);

  ReadNumber number;
  number.has_digit = mantissa.has_digit;
  number.has_point_or_exponent = mantissa.has_point || has_exponent;
  if (mantissa.has_digit) {
    const double magnitude = DecimalValue(mantissa.digits, mantissa.scale + exponent, error);
    number.value = (negative && magnitude != 0.0) ? -magnitude : magnitude;
  }
  number.written_value = number.value;
  number.has_next = !cursor.AtEnd();
  number.next = cursor.Peek();
  return number;
}

int RadixDigit(char c, int radix) {
  const char capital = dos::CapitalOf(c);
  int digit = -1;
  if (IsDigit(capital)) digit = capital - '0';
  if (capital >= 'A' && capital <= 'F') digit = capital - 'A' + 10;
  return digit < radix ? digit : -1;
}

// The text after an ampersand: H or O and the digits of that radix, read
// into 32 bits; nothing is passed over.
ReadNumber ReadRadix(const Text& text, size_t position) {
  int radix = 8;
  if (position < text.size() && dos::CapitalOf(text[position]) == 'H') {
    radix = 16;
    ++position;
  } else if (position < text.size() && dos::CapitalOf(text[position]) == 'O') {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  uint32_t bits = 0;
  // The digits as written, held up to just past the 32-bit range.
  uint64_t written = 0;
  constexpr uint64_t kWrittenLimit = uint64_t{1} << 33;
  ReadNumber number;
  for (; position < text.size(); ++position) {
    const int digit = RadixDigit(text[position], radix);
    if (digit < 0) break;
    number.has_digit = true;
    bits = bits * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    written = std::min(kWrittenLimit, written * static_cast<uint64_t>(radix) + digit);
  }
  if (negative) bits = 0u - bits;
  number.has_next = position < text.size();
  number.next = number.has_next ? text[position] : '\0';

  const bool long_mark = number.has_next && number.next == '&';
  if ((bits >> 16) == 0 && !long_mark) {
    number.value = static_cast<int16_t>(static_cast<uint16_t>(bits));
  } else {
    number.value = static_cast<int32_t>(bits);
  }
  // A percent mark is checked against the value read; an ampersand mark
  // against the digits as written with their sign.
  if (long_mark) {
    const double magnitude = static_cast<double>(written);
    number.written_value = negative ? -magnitude : magnitude;
  } else {
    number.written_value = number.value;
  }
  return number;
}

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

float StoreSingleChecked(Extended value, Where where) {
  if (std::isnan(value) || std::fabs(value) >= kSingleOverflowThreshold) {
    throw RunError(kOverflow, where);
  }
  return static_cast<float>(value);
}

float CountOn(float counter, int64_t steps) {
  // Whole numbers up to 2^24 add one exactly; there 2^24 + 1 rounds to the
  // even 2^24, so the counter stays.
  constexpr float kLastExactCount = 16777216.0f;
  if (counter >= 0.0f && counter <= kLastExactCount && counter == std::floor(counter)) {
    const Extended sum = Extended(counter) + Extended(steps);
    return sum <= kLastExactCount ? static_cast<float>(sum) : kLastExactCount;
  }
  for (int64_t step = 0; step < steps; ++step) counter = StoreSingle(Extended(counter) + 1);
  return counter;
}

Text FormatNumber(float value) {
  const Text sign = value < 0.0f ? "-" : " ";
  if (std::isnan(value)) return sign + "NAN ";
  if (std::isinf(value)) return sign + "INF ";
  // A whole number of at most seven digits is its digits: the line numbers.
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f && magnitude == std::floor(magnitude)) {
    return sign + std::to_string(static_cast<int32_t>(magnitude)) + " ";
  }
  const DecimalDigits number = SignificantDigits(std::fabs(value));
  const int count = static_cast<int>(number.digits.size());
  const int before_point = number.leading_exponent + 1;
  const int last_digit_power = before_point - count;
  const bool plain = before_point <= 7 && last_digit_power >= -7;
  const std::string digits = plain ? PlainForm(number.digits, before_point)
                                   : ExponentForm(number.digits, number.leading_exponent);
  return sign + digits + " ";
}

NumberRead ReadValueOf(const Text& text) {
  size_t start = 0;
  while (start < text.size() && IsLeadingSpace(text[start])) ++start;
  int error = 0;
  const ReadNumber number = start < text.size() && text[start] == '&'
                                ? ReadRadix(text, start + 1)
                                : ReadDecimal(text, start, error);
  if (error == 0 && !SatisfiesTypeMark(number)) error = kTypeMismatch;
  return {number.value, error};
}

double ValueOf(const Text& text, Where where) {
  const NumberRead read = ReadValueOf(text);
  if (read.error != 0) throw RunError(read.error, where);
  return read.value;
}

int16_t RoundToInteger(Extended value, Where where) {
  if (std::isnan(value)) throw RunError(kOverflow, where);
  const Extended rounded = std::nearbyint(value);  // the run's mode: nearest, ties to even
  if (rounded < -32768.0L || rounded > 32767.0L) throw RunError(kOverflow, where);
  return static_cast<int16_t>(rounded);
}

}  // namespace modscout
