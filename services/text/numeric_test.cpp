#include "services/text/numeric.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/run_time_error.h"

namespace modscout {
namespace {

using modscout::testing::RaisedBy;

constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;

// ---------------------------------------------------------------------------
// FormatNumber

struct FormatCase {
  float value;
  const char* text;
};

TEST(FormatNumberTest, WritesSignDigitsAndTrailingBlank) {
  const FormatCase cases[] = {
      {1.0f, " 1 "},
      {12.0f, " 12 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {10000001.0f, " 1E+07 "},
      {10000005.0f, " 1.000001E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.5f, " 1.5 "},
      {-2.5f, "-2.5 "},
      {0.1f, " .1 "},
      {2.0f / 3.0f, " .6666667 "},
      {0.0000001f, " .0000001 "},
      {0.00000001f, " 1E-08 "},
      {0.01234567f, " 1.234567E-02 "},
      {FLT_MAX, " 3.402823E+38 "},
      {-FLT_MAX, "-3.402823E+38 "},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatNumberTest, PlacesThePointAndChoosesTheForm) {
  const FormatCase cases[] = {
      {1000.0f, " 1000 "},
      {123.456f, " 123.456 "},
      {0.05f, " .05 "},
      {-0.5f, "-.5 "},
      {1234567.0f, " 1234567 "},
      {0.1234567f, " .1234567 "},
      // Seven digits after the point at most: one more needs the exponent.
      {0.00000012f, " 1.2E-07 "},
      {1.5e-5f, " .000015 "},
      {123456.7f, " 123456.7 "},
      // The largest single below 1 keeps its seven nines; 1E-08 above is the
      // case where seven nines carry over.
      {0.99999994f, " .9999999 "},
      {1.0e20f, " 1E+20 "},
      {-1.0e-20f, "-1E-20 "},
      // Smallest subnormal single: two-digit negative exponent, all digits exact.
      {std::nextafter(0.0f, 1.0f), " 1.401298E-45 "},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.value), c.text) << "value " << c.value;
  }
}

// ---------------------------------------------------------------------------
// ValueOf

struct ValueCase {
  std::string text;
  double value;
};

void ExpectValues(const ValueCase* begin, const ValueCase* end) {
  for (const ValueCase* c = begin; c != end; ++c) {
    double value = -12345.0;
    const int error = RaisedBy([&] { value = ValueOf(c->text); });
    EXPECT_EQ(error, 0) << "text \"" << c->text << "\"";
    EXPECT_EQ(value, c->value) << "text \"" << c->text << "\"";
    // A zero result is always a positive zero.
    if (c->value == 0.0) {
      EXPECT_FALSE(std::signbit(value)) << "text \"" << c->text << "\"";
    }
  }
}

void ExpectErrors(const std::string* begin, const std::string* end, int number) {
  for (const std::string* text = begin; text != end; ++text) {
    EXPECT_EQ(RaisedBy([&] { ValueOf(*text); }), number) << "text \"" << *text << "\"";
  }
}

TEST(ValueOfTest, ReadsTwoCharacterCountFields) {
  const ValueCase cases[] = {
      {"02", 2}, {" 2", 2}, {"2 ", 2},   {" 0", 0}, {"AB", 0}, {"-1", -1},
      {"", 0},   {"1E", 1}, {".5", 0.5}, {"9.", 9}, {"&H", 0}, {"&O", 0},
      {"&8", 0}, {"&7", 7}, {"1%", 1},   {"1&", 1}, {"1!", 1}, {"1#", 1},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(ValueOfTest, TypeMarkThatTheNumberDoesNotSatisfyIsTypeMismatch) {
  const std::string texts[] = {
      " %",
      "%1",
      ".%",
      "&&",
      // Point, exponent or range forbid the marks.
      "1.%",
      "1E0%",
      "1E%",
      "32768%",
      "-32769%",
      "2147483648&",
      "1.5&",
      "&H10000%",
      "&HFFFFFFFF&",
  };
  ExpectErrors(std::begin(texts), std::end(texts), kTypeMismatch);
}

TEST(ValueOfTest, TypeMarkInRangeIsAccepted) {
  const ValueCase cases[] = {
      {"32767%", 32767},
      {"-32768%", -32768},
      {"- 5 %", -5},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      {"1.5!", 1.5},
      {"1E2#", 100},
      {"&HFFFF%", -1},
      {"&H7FFFFFFF&", 2147483647},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(ValueOfTest, ReadsLongerDecimalTexts) {
  const ValueCase cases[] = {
      {" - 1 2.5", -12.5},
      {"1,000", 1},
      {"1.2.3", 1.2},
      {"1D2", 100},
      {"1d2", 100},
      {"1e-2", 0.01},
      {"2.5E+1", 25},
      {"1-2", 1},
      {"1E-", 1},
      {"\t\n 7", 7},
      {"\r7", 7},
      {"1\r\n2", 12},
      {"+3", 3},
      {"-0", 0},
      {"E5", 0},
      {"-.", 0},
      {"000123.4500", 123.45},
      {".000125", 0.000125},
      // Digits beyond the eighteenth count as zeros, they are not rounded in.
      {"1234567890123456789", 1234567890123456780.0},
      // 2^60 + 128 lies between ...100 and ...109: the whole number would
      // round up to the next double, the eighteen digits round down to 2^60.
      {"1152921504606847109", 1152921504606846976.0},
      {"11529215046068471.09E2", 1152921504606846976.0},
      {"0.0000000000000000001234567890123456789", 1.23456789012345678e-19},
      // An exponent beyond 32,767 counts as 32,767.
      {"1E-99999", 0},
      {"1E-99999999999999999999", 0},
      {"1E-400", 0},
      {"4.9406564584124654E-324", 4.9406564584124654e-324},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(ValueOfTest, ReadsRadixForms) {
  const ValueCase cases[] = {
      {"&HFFFF", -1},     {"&HFFFF&", 65535}, {"&hffff", -1}, {"&H8000", -32768},
      {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O17", 15},   {"&17", 15},
      {"  &H1F", 31},     {"&H-1", -1},       {"&H-1&", -1},  {"&-10", -8},
      {"&H+A", 10},       {"&H 1", 0},        {"&H1G", 1},    {"&O8", 0},
      {"&", 0},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(ValueOfTest, MagnitudeAtOrAboveTheLargestDoubleIsOverflow) {
  // The last one lies above the largest double but rounds to it.
  const std::string texts[] = {"1E400",
                               "-1E400",
                               "1D32767",
                               "1.7976931348623159E308",
                               "1.7976931348623158E308",
                               "1E99999999999999999999"};
  ExpectErrors(std::begin(texts), std::end(texts), kOverflow);
}

TEST(ValueOfTest, LooksAtNoMoreThan255Characters) {
  const ValueCase cases[] = {
      // 300 blanks between a sign and its digits: the digits lie beyond.
      {"-" + std::string(300, ' ') + "5", 0},
      {"+" + std::string(300, ' ') + "5", 0},
      // The 255th character is still read, the 256th is not.
      {"+" + std::string(252, ' ') + "12", 12},
      {"+" + std::string(253, ' ') + "12", 1},
      {std::string(253, '0') + "12", 12},
      {std::string(254, '0') + "12", 1},
      // Blanks skipped before the number do not count.
      {std::string(300, ' ') + "5", 5},
  };
  ExpectValues(std::begin(cases), std::end(cases));
  // A type mark beyond the window is not seen.
  const std::string unseen_mark = "1.5" + std::string(252, ' ') + "%";
  EXPECT_EQ(RaisedBy([&] { ValueOf(unseen_mark); }), 0);
  const std::string seen_mark = "1.5" + std::string(251, ' ') + "%";
  EXPECT_EQ(RaisedBy([&] { ValueOf(seen_mark); }), kTypeMismatch);
}

// ---------------------------------------------------------------------------
// RoundToInteger

TEST(RoundToIntegerTest, RoundsTiesToEven) {
  const struct {
    Extended value;
    int16_t result;
  } cases[] = {
      {2.5L, 2},         {3.5L, 4},           {-2.5L, -2},         {-0.5L, 0}, {0.5L, 0},
      {1.5L, 2},         {2.4999L, 2},        {2.5001L, 3},        {7.0L, 7},  {32767.0L, 32767},
      {32767.4L, 32767}, {-32768.0L, -32768}, {-32768.5L, -32768},
  };
  for (const auto& c : cases) {
    int16_t result = -1;
    EXPECT_EQ(RaisedBy([&] { result = RoundToInteger(c.value); }), 0) << c.value;
    EXPECT_EQ(result, c.result) << c.value;
  }
}

TEST(RoundToIntegerTest, OutsideSixteenBitsIsOverflow) {
  const Extended values[] = {32767.5L, 32768.0L, -32768.6L, -32769.0L,
                             1e10L,    INFINITY, -INFINITY, NAN};
  for (Extended value : values) {
    EXPECT_EQ(RaisedBy([&] { RoundToInteger(value); }), kOverflow) << value;
  }
}

// ---------------------------------------------------------------------------
// StoreSingle and the number model

TEST(StoreSingleTest, RoundsOnceToNearestEvenSingle) {
  // 2^24 + 1 is a tie between 2^24 and 2^24 + 2: the even one wins.
  EXPECT_EQ(StoreSingle(16777217.0L), 16777216.0f);
  EXPECT_EQ(StoreSingle(16777219.0L), 16777220.0f);
  // Just above the tie rounds up: an extended sum rounded once, not twice.
  EXPECT_EQ(StoreSingle(16777217.0L + 0x1p-30L), 16777218.0f);
  EXPECT_EQ(StoreSingle(-16777217.0L), -16777216.0f);
  // Too small for single: a subnormal value or zero, silently.
  EXPECT_EQ(StoreSingle(0x1p-149L), std::nextafter(0.0f, 1.0f));
  EXPECT_EQ(StoreSingle(0x1p-160L), 0.0f);
}

TEST(StoreSingleTest, LineCounterStaysAtTwoToTheTwentyFour) {
  float line = 16777200.0f;
  for (int step = 0; step < 40; ++step) line = StoreSingle(static_cast<Extended>(line) + 1);
  EXPECT_EQ(line, 16777216.0f);
  EXPECT_EQ(FormatNumber(line), " 1.677722E+07 ");
}

TEST(AddOneTest, GivesTheStoredExtendedSum) {
  // Both sides of each bound of the single path, the counter's whole range
  // of whole numbers, fractions where the single sum rounds, and values the
  // extended path takes.
  const float cases[] = {
      0.0f,
      -0.0f,
      std::nextafter(1.0f, 0.0f),
      1.0f,
      std::nextafter(1.0f, 2.0f),
      1.5f,
      2.0f,
      4.0f,
      8388607.0f,
      8388607.5f,
      8388608.0f,
      8388609.0f,
      16777214.0f,
      16777215.0f,
      16777216.0f,
      16777218.0f,
      33554432.0f,
      0x1p-149f,
      0.1f,
      0.75f,
      -1.0f,
      -2.5f,
      -16777216.0f,
      FLT_MAX,
      -FLT_MAX,
  };
  for (float counter : cases) {
    const float stored = StoreSingle(static_cast<Extended>(counter) + 1);
    const float added = AddOne(counter);
    EXPECT_EQ(std::memcmp(&added, &stored, sizeof added), 0) << counter;
  }
  // Every float from just below 1 to the last whole number before 2^24,
  // sampled at a fixed stride of bit patterns, and the whole numbers
  // around each power of two there.
  for (uint32_t bits = 0x3F7FFFF0; bits <= 0x4B7FFFFF; bits += 977) {
    float counter;
    std::memcpy(&counter, &bits, sizeof counter);
    ASSERT_EQ(AddOne(counter), StoreSingle(static_cast<Extended>(counter) + 1)) << counter;
  }
  for (int power = 1; power <= 24; ++power) {
    for (int step = -2; step <= 2; ++step) {
      const float counter = std::ldexp(1.0f, power) + static_cast<float>(step);
      ASSERT_EQ(AddOne(counter), StoreSingle(static_cast<Extended>(counter) + 1)) << counter;
    }
  }
}

TEST(AddOneTest, CounterStaysAtTwoToTheTwentyFour) {
  float line = 16777200.0f;
  for (int step = 0; step < 40; ++step) line = AddOne(line);
  EXPECT_EQ(line, 16777216.0f);
}

TEST(AddOneTest, BeyondTheSingleRangeIsOverflow) {
  EXPECT_EQ(RaisedBy([] { AddOne(INFINITY); }), kOverflow);
  EXPECT_EQ(RaisedBy([] { AddOne(NAN); }), kOverflow);
}

TEST(CountOnTest, AddsAsManySeparateStoresWould) {
  struct Case {
    float counter;
    int64_t steps;
  };
  const std::vector<Case> cases = {
      {0.0f, 0},         {0.0f, 1},         {4.0f, 1000},     {16777200.0f, 16},
      {16777200.0f, 17}, {16777200.0f, 40}, {16777216.0f, 5}, {16777215.0f, 1},
      {2.5f, 3},         {-3.0f, 7},        {33554432.0f, 9}, {100.0f, 5000000},
  };
  for (const Case& c : cases) {
    float one_by_one = c.counter;
    for (int64_t step = 0; step < c.steps; ++step) {
      one_by_one = StoreSingle(static_cast<Extended>(one_by_one) + 1);
    }
    EXPECT_EQ(CountOn(c.counter, c.steps), one_by_one) << c.counter << " + " << c.steps;
  }
}

TEST(StoreSingleTest, ValueBeyondTheSingleRangeIsOverflow) {
  // The largest single and values that still round down to it are stored.
  const Extended largest = FLT_MAX;
  const Extended half_step = 0x1p103L;  // half the spacing of singles near FLT_MAX
  EXPECT_EQ(StoreSingle(largest), FLT_MAX);
  const Extended extended_step = 0x1p64L;  // spacing of extended values there
  EXPECT_EQ(StoreSingle(largest + half_step - extended_step), FLT_MAX);
  EXPECT_EQ(StoreSingle(-largest), -FLT_MAX);

  const Extended too_large[] = {
      largest + half_step, -(largest + half_step), largest * 2, 1e300L, INFINITY, NAN};
  for (Extended value : too_large) {
    EXPECT_EQ(RaisedBy([&] { StoreSingle(value); }), kOverflow) << value;
  }
}

}  // namespace
}  // namespace modscout
