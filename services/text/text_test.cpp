/*
 * Runs each text operation over tables of inputs and expected results, with the edge cases kept as
 * rows. Failures are seen through RaisedBy, which gives the number of the error raised or 0 for
 * none, and through LineReportedBy, which gives the line stored in the error. Texts that contain
 * code 0 are built with an explicit length, because a plain literal would end at that code. The
 * memory test at the end also uses the shared flag fail_next_allocation, which has to be set just
 * before the operation under test.
 */
#include "services/text/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/failing_allocation.h"
#include "tests/support/run_time_error.h"

namespace modscout {
namespace {

using testing::RaisedBy;

Text Repeat(char c, int count) { return Text(static_cast<std::size_t>(count), c); }

// ---- Command tail ----------------------------------------------------------

struct RawTailCase {
  // Bare pointers: the texts behind them must outlive the table, which is why the long words are
  // locals declared ahead of it.
  std::vector<const char*> words;  // argv[1..]
  Text expected;
};

TEST(RawCommandTail, JoinsWordsWithOneBlankEach) {
  const Text long_word = Repeat('x', 200);
  const Text almost_full = Repeat('y', 125);
  // An empty word still gets its separator, so "", "ab", "" gives " ab ". In the last row 125
  // characters plus the separator make 126, "z" makes 127, and the cut back to 126 leaves the
  // blank as the final character.
  const std::vector<RawTailCase> cases = {
      {{}, ""},
      {{"*.prg"}, "*.prg"},
      {{"*.prg", "/w"}, "*.prg /w"},
      {{"", "ab", ""}, " ab "},
      {{"a b", "c"}, "a b c"},
      {{long_word.c_str()}, Repeat('x', 126)},
      {{almost_full.c_str(), "z"}, almost_full + " "},
  };
  for (const RawTailCase& test_case : cases) {
    // The first entry stands for the program name, which the loop skips by starting at 1. With no
    // words argc is 1 and the tail stays empty. No closing null pointer is needed, since only argc
    // bounds the loop.
    std::vector<const char*> argv = {"modscout"};
    argv.insert(argv.end(), test_case.words.begin(), test_case.words.end());
    EXPECT_EQ(RawCommandTail(static_cast<int>(argv.size()), argv.data()), test_case.expected)
        << "words: " << test_case.words.size();
  }
}

TEST(RawCommandTail, ExactlyTheTailLimitIsKept) {
  const Text word = Repeat('a', 126);
  // The first word alone reaches 126, so the loop stops before it adds a blank or looks at "more".
  const char* argv[] = {"modscout", word.c_str(), "more"};
  EXPECT_EQ(RawCommandTail(3, argv), word);
}

struct NormaliseCase {
  Text raw;
  Text expected;
};

TEST(NormaliseCommandTail, SkipsLeadingBlanksStopsAtCrOrNulAndCapitalises) {
  // Only code 32 is skipped at the front: a tab ends the skipping and is kept, with any blank
  // after it. Trailing blanks stay too. A CR or NUL ends the tail even as the first character,
  // while LF is an ordinary character.
  const std::vector<NormaliseCase> cases = {
      {"", ""},
      {"    ", ""},
      {" *.prg /w", "*.PRG /W"},
      {" ab  ", "AB  "},
      {"\tab", "\tAB"},
      {" \t ab", "\t AB"},
      {"a\x82z", "A\x82Z"},
      {"\xe4\xe0\xff", "\xe4\xe0\xff"},
      {"az{`@[", "AZ{`@["},
      {"ab\rcd", "AB"},
      {Text("ab\0cd", 5), "AB"},
      {"\rab", ""},
      {"  \r", ""},
      {"*.PRG?", "*.PRG?"},
      {"x\ny", "X\nY"},
  };
  for (const NormaliseCase& test_case : cases) {
    EXPECT_EQ(NormaliseCommandTail(test_case.raw), test_case.expected) << "raw: " << test_case.raw;
  }
}

// ---- Errors name the caller's line ----------------------------------------

template <class Call>
unsigned LineReportedBy(Call&& call) {
  const std::optional<RunError> error = testing::ErrorOf(call);
  return error ? error->where().line() : 0;
}

// The operations take their place from a default argument, which is evaluated at the call and not
// inside the operation. Each row therefore pairs __LINE__ with a call on the same source line, and
// reformatting the table would break the pairs.
TEST(RunTimeErrors, NameTheLineThatCalledTheOperation) {
  struct Reported {
    unsigned call_line;
    unsigned reported_line;
  };
  // Each call stands on the line it names.
  // clang-format off
  const Reported reports[] = {
      {__LINE__, LineReportedBy([] { LeftPart("A", -1); })},
      {__LINE__, LineReportedBy([] { MidPart("A", 0, 1); })},
      {__LINE__, LineReportedBy([] { MidPart("A", 1, -1); })},
      {__LINE__, LineReportedBy([] { Concatenate(Repeat('a', kMaxTextLength), "b"); })},
      // A call over two lines names the line of the operation's name.
      {__LINE__, LineReportedBy([] { MidPart("A",
                                             0, 1); })},
  };
  // clang-format on
  for (const Reported& report : reports) EXPECT_EQ(report.reported_line, report.call_line);
}

// ---- Length, LeftPart, MidPart ---------------------------------------------

TEST(Length, CountsEveryCodeNulIncluded) {
  EXPECT_EQ(Length(""), 0);
  EXPECT_EQ(Length(Text("a\0b", 3)), 3);
  // 32,767 is the largest int16_t, so the longest text still has a length that survives the
  // narrowing cast.
  EXPECT_EQ(Length(Repeat('z', kMaxTextLength)), kMaxTextLength);
}

struct LeftCase {
  Text text;
  int16_t count;
  Text expected;
};

TEST(LeftPart, CutsAtTheCountOrGivesTheWholeText) {
  // A count beyond the end is cut down by substr, up to the largest int16_t. Position 0 is valid
  // even in an empty text, so "" needs no special case. Code 0 counts as one character like the
  // others.
  const std::vector<LeftCase> cases = {
      {"AB", 5, "AB"},
      {"AB", 2, "AB"},
      {"AB", 1, "A"},
      {"AB", 0, ""},
      {"", 0, ""},
      {"", 3, ""},
      {Text("\0x", 2), 1, Text("\0", 1)},
      {"AB", 32767, "AB"},
  };
  for (const LeftCase& test_case : cases) {
    EXPECT_EQ(LeftPart(test_case.text, test_case.count), test_case.expected)
        << test_case.text << " " << test_case.count;
  }
}

TEST(LeftPart, NegativeCountIsIllegalFunctionCall) {
  EXPECT_EQ(RaisedBy([] { LeftPart("AB", -1); }), 5);
  // The sign is checked before the text is looked at, so an empty text gives no way round the
  // error, and the lowest int16_t is refused like -1.
  EXPECT_EQ(RaisedBy([] { LeftPart("", -32768); }), 5);
  EXPECT_EQ(RaisedBy([] { LeftPart("AB", 0); }), 0);
}

struct MidCase {
  Text text;
  int16_t start;
  int16_t count;
  Text expected;
};

TEST(MidPart, GivesAtMostCountCharactersFromTheStart) {
  const Text nine = "123456789";
  const Text eleven = "123456789AB";
  const Text twenty = "123456789ABCDEFGHIJK";
  const Text thirteen = "ABCDEFGHIJKLM";
  // Positions count from 1. Start 10 is offset 9: in nine characters that is already the end, so
  // the result is empty, while in eleven it leaves two, "AB", although three were asked for. The
  // early return for a start past the end matters because substr throws when its offset exceeds
  // the size.
  const std::vector<MidCase> cases = {
      {nine, 10, 3, ""},
      {eleven, 10, 3, "AB"},
      {twenty, 10, 3, "ABC"},
      {thirteen, 13, 2, "M"},
      {thirteen, 1, 13, thirteen},
      {thirteen, 1, 32767, thirteen},
      {thirteen, 14, 1, ""},
      {thirteen, 32767, 1, ""},
      {thirteen, 5, 0, ""},
      {"", 1, 5, ""},
      {"", 100, 0, ""},
      {Text("a\0b", 3), 2, 1, Text("\0", 1)},
  };
  for (const MidCase& test_case : cases) {
    EXPECT_EQ(MidPart(test_case.text, test_case.start, test_case.count), test_case.expected)
        << test_case.text << " start " << test_case.start << " count " << test_case.count;
  }
}

TEST(MidPart, NegativeCountOrStartBelowOneIsIllegalFunctionCall) {
  struct BadCall {
    Text text;
    int16_t start;
    int16_t count;
  };
  // The row with start 99 fixes the order of the checks: if the end of the text were tested first,
  // it would return an empty text instead of raising error 5.
  const std::vector<BadCall> calls = {
      {"ABC", 0, 1},  {"", 0, 1},  {"ABC", 1, -1},  {"", 1, -1},
      {"ABC", -5, 2}, {"", 0, -1}, {"ABC", 99, -1},  // the count is checked before the start lies
                                                     // beyond the end
  };
  for (const BadCall& call : calls) {
    EXPECT_EQ(RaisedBy([&] { MidPart(call.text, call.start, call.count); }), 5)
        << call.text << " start " << call.start << " count " << call.count;
  }
}

// ---- TrimRight, UpperCase --------------------------------------------------

TEST(TrimRight, RemovesOnlyTheTrailingBlanks) {
  // An empty text and one of blanks alone both have no last non-blank character and give "". A NUL
  // or tab counts as non-blank and protects the blanks before it: in "AB", blank, NUL, blank, the
  // last character kept is the NUL at offset 3, so four remain.
  const std::vector<std::pair<Text, Text>> cases = {
      {"", ""},
      {Repeat(' ', 8), ""},
      {"AB\t", "AB\t"},
      {" AB", " AB"},
      {" A B  ", " A B"},
      {Text("AB\0", 3), Text("AB\0", 3)},
      {Text("AB \0 ", 5), Text("AB \0", 4)},
      {"AB\t ", "AB\t"},
      {"AB\xa0", "AB\xa0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TrimRight(text), expected) << text;
}

TEST(UpperCase, TurnsOnlyAtoZIntoCapitals) {
  const std::vector<std::pair<Text, Text>> cases = {
      {"", ""},
      {"q", "Q"},
      {Text("\0a", 2), Text("\0A", 2)},        // the key text of Ctrl+F4
      {Text("\0\x10", 2), Text("\0\x10", 2)},  // Alt+Q stays as it is
      {"az AZ 09", "AZ AZ 09"},
      {"`{@[", "`{@["},
      {"\x84\xe4\xe9\xff", "\x84\xe4\xe9\xff"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UpperCase(text), expected) << text;
  // The two-character text of code 0 and code 16 must not become equal to the one-character "Q";
  // their sizes alone keep them apart.
  EXPECT_FALSE(TextEqual(UpperCase(Text("\0\x10", 2)), "Q"));
}

TEST(UpperCase, EveryCodeAboveTheSmallLettersIsUnchanged) {
  for (int code = 0; code < 256; ++code) {
    const Text text(1, static_cast<char>(code));
    // The small letters are codes 97 to 122 and lie 32 above their capitals: 97 becomes 65, while
    // the neighbours 96 and 123 stay.
    const int expected = (code >= 97 && code <= 122) ? code - 32 : code;
    // The result is read as unsigned char because char may be signed; codes from 128 up would
    // otherwise compare as negative numbers.
    EXPECT_EQ(static_cast<unsigned char>(UpperCase(text)[0]), expected) << "code " << code;
  }
}

// ---- FindText, TextEqual ---------------------------------------------------

struct FindCase {
  Text text;
  Text pattern;
  int16_t expected;
};

TEST(FindText, GivesTheFirstPositionOrZero) {
  // An empty text gives 0 even for an empty pattern, because that check comes before the search;
  // in "AB" the empty pattern is found at offset 0 and gives 1. In the last row "ab" starts at
  // offset 32,765, so the answer 32,766 still fits an int16_t.
  const std::vector<FindCase> cases = {
      {"", "", 0},
      {"", "A", 0},
      {"AB", "", 1},
      {"AB", "ABC", 0},
      {"ABCABC", "C", 3},
      {"ABCABC", "CA", 3},
      {"ABCABC", "ABC", 1},
      {"ABCABC", "BCX", 0},
      {"ABCABC", "c", 0},
      {"*.PRG /W", " ", 6},
      {"AAAB", "AAB", 2},
      {Text("a\0b", 3), Text("\0", 1), 2},
      {Text("a\0b", 3), Text("\0c", 2), 0},
      {"x\xe4y", "\xe4", 2},
      {Repeat('a', kMaxTextLength - 1) + "b", "ab", kMaxTextLength - 1},
  };
  for (const FindCase& test_case : cases) {
    // The text is shortened for the message only, since one row is 32,767 characters long.
    EXPECT_EQ(FindText(test_case.text, test_case.pattern), test_case.expected)
        << "'" << test_case.text.substr(0, 20) << "' / '" << test_case.pattern << "'";
  }
}

// Sizes are compared first, so a trailing blank or NUL makes two texts differ, and the first
// characters are read only when neither text is empty.
TEST(TextEqual, ComparesLengthAndEveryCode) {
  EXPECT_TRUE(TextEqual("", ""));
  EXPECT_TRUE(TextEqual(Text("a\0b", 3), Text("a\0b", 3)));
  EXPECT_FALSE(TextEqual("Q", "q"));
  EXPECT_FALSE(TextEqual("PRG", "PRG "));
  EXPECT_FALSE(TextEqual(Text("a\0b", 3), Text("a\0c", 3)));
  EXPECT_FALSE(TextEqual(Text("a", 1), Text("a\0", 2)));
  EXPECT_FALSE(TextEqual("", " "));
}

// ---- Concatenate -------------------------------------------------------------

TEST(Concatenate, JoinsBothOperands) {
  // A literal as first operand selects the overload for characters; the second operand is
  // converted to a Text.
  EXPECT_EQ(Concatenate("", ""), "");
  EXPECT_EQ(Concatenate("AB", ""), "AB");
  EXPECT_EQ(Concatenate("", "AB"), "AB");
  EXPECT_EQ(Concatenate("AB", Text("\0C", 2)), Text("AB\0C", 4));
  Text text = "AB";
  text = Concatenate(text, text);
  EXPECT_EQ(text, "ABAB");
  // Both parameters refer to the same object here, so the text is appended to itself while it
  // grows. "ABAB" must come out doubled, which std::string's append allows.
  text = Concatenate(std::move(text), text);
  EXPECT_EQ(text, "ABABABAB");
}

TEST(Concatenate, ResultLongerThanTheLongestTextIsIllegalFunctionCall) {
  struct LengthCase {
    int a;
    int b;
    int expected_error;
  };
  // The limit applies to the sum: 16,383 + 16,384 is exactly 32,767 and passes, while 16,384 twice
  // is 32,768, one too many. Either operand may use up the whole limit when the other is empty.
  const std::vector<LengthCase> cases = {
      {16383, 16384, 0},
      {kMaxTextLength, 0, 0},
      {0, kMaxTextLength, 0},
      {16384, 16384, 5},
      {kMaxTextLength, 1, 5},
      {1, kMaxTextLength, 5},
      {kMaxTextLength, kMaxTextLength, 5},
  };
  for (const LengthCase& test_case : cases) {
    const Text a = Repeat('a', test_case.a);
    const Text b = Repeat('b', test_case.b);
    // The first text kept, made for the join and grown in place, or given
    // by its characters.
    const std::vector<std::pair<const char*, std::function<Text()>>> joins = {
        {"kept", [&] { return Concatenate(a, b); }},
        {"made for the join", [&] { return Concatenate(Text(a), b); }},
        {"characters", [&] { return Concatenate(a.c_str(), b); }},
    };
    for (const auto& entry : joins) {
      const char* const how = entry.first;
      const std::function<Text()>& join = entry.second;  // captured: not a structured binding
      Text result;
      EXPECT_EQ(RaisedBy([&] { result = join(); }), test_case.expected_error)
          << test_case.a << " + " << test_case.b << ", " << how;
      if (test_case.expected_error == 0) {
        EXPECT_EQ(result, a + b);
      } else {
        // The error is thrown before the assignment takes place, so the target keeps its empty
        // value.
        EXPECT_TRUE(result.empty());
      }
    }
  }
}

// Every operation that makes a text meets error 14 when no memory is left
// for it, and works as usual once there is.
TEST(TextMemory, NoMemoryForANewTextIsError14) {
  // 103 characters, so that the results, 50 characters at the shortest, are too long for the small
  // buffer inside a std::string and have to ask for memory.
  const Text long_text = Repeat('a', 100) + "   ";
  const std::vector<std::pair<const char*, std::function<void()>>> makers = {
      {"LeftPart", [&] { LeftPart(long_text, 50); }},
      {"MidPart", [&] { MidPart(long_text, 2, 50); }},
      {"TrimRight", [&] { TrimRight(long_text); }},
      {"UpperCase", [&] { UpperCase(long_text); }},
      {"Concatenate", [&] { Concatenate(long_text, long_text); }},
      {"Concatenate onto a text made for it", [&] { Concatenate(Text(), long_text); }},
      {"Concatenate onto characters", [&] { Concatenate("", long_text); }},
  };
  for (const auto& maker : makers) {
    const char* const name = maker.first;
    const std::function<void()>& make = maker.second;  // captured: not a structured binding
    EXPECT_EQ(RaisedBy([&] {
                // Set inside the call, as the last step before the operation, so that the
                // allocation that fails is the operation's own and not one of the test framework.
                fail_next_allocation = true;
                make();
              }),
              14)
        << name;
    // A flag still set would mean that the operation asked for no memory, and the check above
    // would prove nothing.
    EXPECT_FALSE(fail_next_allocation) << name << " made no text";
    EXPECT_EQ(RaisedBy(make), 0) << name;
  }
}

}  // namespace
}  // namespace modscout
