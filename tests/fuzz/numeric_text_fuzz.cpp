// ValueOf and FormatNumber: no input makes them fail other than as
// described, and what they give keeps its promises.
//   ValueOf: only "Overflow" (6) and "Type mismatch" (13) are raised; a zero
//     is a positive zero; a blank put anywhere into a decimal text changes
//     nothing; a plain decimal text of up to 18 significant digits reads as
//     the nearest double (or a neighbour of it: the value is formed in
//     extended precision).
//   FormatNumber: sign character, at most seven digits in the plain or the
//     exponent form as the size of the number asks, one trailing blank; read
//     back by ValueOf it lies within half a unit of the seventh digit, and a
//     whole number of up to seven digits comes back exactly.
// The input is the text for ValueOf; its first four bytes are also the bits
// of a single for FormatNumber.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/text/numeric.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/printable.h"
#include "tests/support/run_time_error.h"

namespace modscout::fuzz {
namespace {

using testing::Printable;
using testing::RaisedBy;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

struct Read {
  int error = 0;
  double value = 0;
};

Read ReadValue(const Text& text) {
  Read read;
  read.error = RaisedBy([&] { read.value = ValueOf(text); });
  return read;
}

bool SameOrNeighbours(double a, double b) { return a == b || std::nextafter(a, b) == b; }

// Whether the text is a sign, digits with at most one point, and an
// optional exponent (E or D, sign, digits), and nothing else; the exponent
// letter made E for strtod.
bool PlainDecimal(const Text& text, std::string& for_strtod, int& significant) {
  size_t i = 0;
  for_strtod.clear();
  significant = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) for_strtod += text[i++];
  bool point = false;
  bool digit = false;
  bool leading = true;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digit = true;
      if (text[i] != '0') leading = false;
      if (!leading) ++significant;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    for_strtod += text[i];
  }
  if (!digit) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    for_strtod += 'E';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) for_strtod += text[i++];
    const size_t first = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) for_strtod += text[i];
    if (i == first || i - first > 4) return false;  // a missing or clamped exponent
  }
  return i == text.size();
}

void CheckValueOf(const Text& text) {
  const Read read = ReadValue(text);
  Check(read.error == 0 || read.error == 6 || read.error == 13, "ValueOf raised",
        std::to_string(read.error));
  if (read.error == 0) {
    Check(std::isfinite(read.value), "ValueOf gave no finite value");
    Check(read.value != 0 || !std::signbit(read.value), "ValueOf gave a negative zero");
  }

  // Blanks are passed over anywhere in the decimal form.
  size_t first = 0;
  while (first < text.size() && IsLeadingSpace(text[first])) ++first;
  if (text.size() < 250 && (first == text.size() || text[first] != '&')) {
    const size_t at = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
    Text blanked = text;
    blanked.insert(at, 1, ' ');
    const Read again = ReadValue(blanked);
    Check(again.error == read.error, "a blank changed the error",
          Printable(text) + " / " + Printable(blanked));
    Check(read.error != 0 || std::memcmp(&again.value, &read.value, sizeof read.value) == 0,
          "a blank changed the value", Printable(text) + " / " + Printable(blanked));
  }

  std::string for_strtod;
  int significant = 0;
  // Only the first 255 characters are looked at.
  if (text.size() <= 255 && PlainDecimal(text, for_strtod, significant) && significant <= 18) {
    const double expected = std::strtod(for_strtod.c_str(), nullptr);
    if (std::isinf(expected)) {
      Check(read.error == 6, "ValueOf of a value beyond the doubles", Printable(text));
    } else if (read.error == 6) {
      Check(std::fabs(expected) >= DBL_MAX, "Overflow below the largest double", Printable(text));
    } else {
      Check(read.error == 0, "ValueOf of a plain number raised", Printable(text));
      Check(SameOrNeighbours(read.value, expected == 0 ? 0.0 : expected),
            "ValueOf of a plain number", Printable(text));
    }
  }
}

void CheckFormatNumber(float x) {
  if (!std::isfinite(x)) return;
  const Text text = FormatNumber(x);
  Check(text.size() >= 3 && text.back() == ' ', "FormatNumber ends in one blank", text);
  Check(text[0] == (x < 0 ? '-' : ' '), "FormatNumber's sign character", text);
  const std::string body = text.substr(1, text.size() - 2);
  const size_t e = body.find('E');
  const std::string mantissa = body.substr(0, e);
  const size_t point = mantissa.find('.');
  std::string digits = mantissa;
  if (point != std::string::npos) digits.erase(point, 1);
  Check(!digits.empty() && digits.size() <= 7, "FormatNumber's digits", text);
  for (char c : digits) Check(IsDigit(c), "FormatNumber's digits", text);
  if (e != std::string::npos) {
    // d1[.d2...dk]E±nn, used only for more than seven digits before the
    // point or more than seven after it.
    Check(body.size() == e + 4 && (body[e + 1] == '+' || body[e + 1] == '-') &&
              IsDigit(body[e + 2]) && IsDigit(body[e + 3]),
          "FormatNumber's exponent", text);
    Check(point == std::string::npos ? mantissa.size() == 1 : point == 1,
          "FormatNumber's exponent mantissa", text);
    Check(digits[0] != '0' && (digits.size() == 1 || digits.back() != '0'),
          "FormatNumber's exponent digits", text);
    int exponent = std::atoi(body.c_str() + e + 2);
    if (body[e + 1] == '-') exponent = -exponent;
    const int last_power = exponent - static_cast<int>(digits.size()) + 1;
    Check(exponent + 1 > 7 || last_power < -7, "exponent form where the plain one fits", text);
  } else {
    // No zero before the point; none after the last digit behind it.
    Check(point != 0 || mantissa.size() > 1, "FormatNumber's point", text);
    Check(digits == "0" || digits[0] != '0' || point == 0, "FormatNumber's leading zero", text);
    if (point != std::string::npos) {
      Check(mantissa.back() != '0' && point + 1 < mantissa.size(), "FormatNumber's fraction", text);
    }
  }

  const Read read = ReadValue(text);
  Check(read.error == 0, "ValueOf of FormatNumber's text raised", text);
  const double exact = static_cast<double>(x);
  Check(std::fabs(read.value - exact) <= 5.000001e-7 * std::fabs(exact),
        "FormatNumber's text is not the number to seven digits", text);
  if (x == std::trunc(x) && std::fabs(x) <= 9999999.0f) {
    Check(read.value == exact, "a whole number of seven digits did not come back exactly", text);
  }
}

}  // namespace
}  // namespace modscout::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace modscout::fuzz;
  const modscout::Text text(reinterpret_cast<const char*>(data), size);
  CheckValueOf(text);
  if (size >= 4) {
    float x;
    std::memcpy(&x, data, sizeof x);
    CheckFormatNumber(x);
  }
  // Numbers a text names: round ones, the edges of the forms.
  const Read read = ReadValue(text);
  if (read.error == 0 && std::fabs(read.value) <= FLT_MAX) {
    CheckFormatNumber(static_cast<float>(read.value));
  }
  return 0;
}
