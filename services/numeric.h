// Numeric text and the single-precision number model of the finder: every
// finder variable is a float, sums are formed in extended precision and
// rounded once when stored.
#pragma once

#include <cfloat>
#include <cstdint>

#include "services/text.h"

namespace modscout {

// The extended working precision: the x86 80-bit format.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "extended precision must have a 64-bit significand");

// Rounds a value to single precision as a store does; overflow is error 6.
// Inline: the finder stores a number for every line it reads.
float StoreSingleChecked(Extended value, Where where);
inline float StoreSingle(Extended value, Where where = Where::current()) {
  if (value >= -FLT_MAX && value <= FLT_MAX) return static_cast<float>(value);
  return StoreSingleChecked(value, where);  // beyond the range, or not a number
}

// A counter advanced by one `steps` times, each sum stored as a single: the
// same as that many separate additions, in one step for whole numbers.
float CountOn(float counter, int64_t steps);

// The text written for a number: sign character, digits, one blank.
Text FormatNumber(float value);

// The number a text begins with (decimal, or &H / &O radix forms).
double ValueOf(const Text& text, Where where = Where::current());

// Nearest whole number, ties to even; outside -32768..32767 is error 6.
int16_t RoundToInteger(Extended value, Where where = Where::current());

// Writes FormatNumber(value) on a channel as WriteLine writes a text.
void WriteNumberLine(int channel, float value, Where where = Where::current());

}  // namespace modscout
