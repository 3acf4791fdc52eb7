// Numeric text and the single-precision number model: every variable of
// the program is a float, sums are formed in extended precision and
// rounded once when stored.
#pragma once

#include <cfloat>
#include <cstdint>

#include "services/text/text.h"

namespace modscout {

// The extended working precision: the x86 80-bit format.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "extended precision must have a 64-bit significand");

// Rounds a value to single precision as a store does; overflow is error 6.
float StoreSingleChecked(Extended value, Where where);
inline float StoreSingle(Extended value, Where where = Where::current()) {
  if (value >= -FLT_MAX && value <= FLT_MAX) return static_cast<float>(value);
  return StoreSingleChecked(value, where);  // beyond the range, or not a number
}

// The counter plus one, stored as a single: the same value as
// StoreSingle(Extended(counter) + 1), without the extended arithmetic.
//
// For 1 <= counter < 2^24 the single sum equals the extended one rounded:
// the counter's lowest bit is worth at least 2^-23 and the sum is below
// 2^24 + 1, so the exact sum has at most 48 significant bits. It is then
// exact in extended (64 bits), and rounding it to single is one rounding of
// the exact sum, which is what the single addition gives. Every other
// counter (0 and 2^24 among them) takes the extended path.
inline float AddOne(float counter, Where where = Where::current()) {
  constexpr float kExactFrom = 1.0f;
  constexpr float kExactBelow = 16777216.0f;
  if (counter >= kExactFrom && counter < kExactBelow) return counter + 1.0f;
  return StoreSingle(Extended(counter) + 1, where);
}

// A counter advanced by one `steps` times, each sum stored as a single: the
// same as that many separate additions, in one step for whole numbers.
float CountOn(float counter, int64_t steps);

// The text written for a number: sign character, digits, one blank.
Text FormatNumber(float value);

// The number a text begins with (decimal, or &H / &O radix forms). A number
// too large is error 6; one whose type mark it does not satisfy is error 13.
double ValueOf(const Text& text, Where where = Where::current());
// The same without raising: the value, or the error ValueOf would raise.
struct NumberRead {
  double value = 0.0;
  int error = 0;
};
NumberRead ReadValueOf(const Text& text);

// Nearest whole number, ties to even; outside -32768..32767 is error 6.
int16_t RoundToInteger(Extended value, Where where = Where::current());

}  // namespace modscout
