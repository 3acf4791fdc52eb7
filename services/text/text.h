// Text values and the operations on them, and the command tail. A failing
// operation throws its RunError.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "services/errors/where.h"

namespace modscout {

// A text: 0 to 32,767 characters, each an 8-bit code held unchanged.
using Text = std::string;
inline constexpr int kMaxTextLength = 32767;

// The words joined by one blank each, cut to the 126 characters a tail holds.
Text RawCommandTail(int argc, const char* const* argv);
// Leading blanks skipped, stopped at the first CR or NUL, a-z made capitals.
Text NormaliseCommandTail(std::string_view raw);

int16_t Length(const Text& text);
Text MidPart(const Text& text, int16_t start, int16_t count, Where where = Where::current());
Text TrimRight(const Text& text, Where where = Where::current());
Text UpperCase(const Text& text, Where where = Where::current());
int16_t FindText(const Text& text, const Text& pattern);
// Inline: the first characters decide most comparisons, and a text whose
// characters the compiler sees (a constant) is compared without a call.
inline bool TextEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}
Text Concatenate(const Text& a, const Text& b, Where where = Where::current());
Text Concatenate(Text&& a, const Text& b, Where where = Where::current());
Text Concatenate(const char* a, const Text& b, Where where = Where::current());

// Every operation that makes a text can find no memory for it: that is
// run-time error 14, raised where the operation was called.
[[noreturn]] void NoRoomForText(Where where);
template <typename Make>
Text MakeText(Make make, Where where) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    NoRoomForText(where);
  }
}

// The first `count` characters, all of them when it has fewer; a count
// below 0 is error 5.
Text LeftPart(const Text& text, int16_t count, Where where = Where::current());

}  // namespace modscout
