// Text values and the operations the finder applies to them, and the
// command tail.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace modscout {

// A text: 0 to 32,767 characters, each an 8-bit code held unchanged.
using Text = std::string;
inline constexpr int kMaxTextLength = 32767;

// Where a service was called from; the run-time error report names it.
// The finder names each of its calls by a fixed address, At(segment,
// offset), that stays the same whatever lines move. As a default argument,
// Where::current() names the caller's source line instead (the builtins
// take the place where the outermost default argument is used). Small
// enough to travel in registers: every call of the finder passes one.
class Where {
 public:
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return Where(file, line, 0, 0);
  }
  static constexpr Where At(uint16_t segment, uint16_t offset) {
    return Where(nullptr, 0, segment, offset);
  }
  constexpr Where() = default;
  constexpr const char* file_name() const { return file_ != nullptr ? file_ : ""; }
  constexpr unsigned line() const { return line_; }
  constexpr bool has_address() const { return file_ == nullptr; }
  constexpr uint16_t segment() const { return segment_; }
  constexpr uint16_t offset() const { return offset_; }

 private:
  constexpr Where(const char* file, unsigned line, uint16_t segment, uint16_t offset)
      : file_(file), line_(line), segment_(segment), offset_(offset) {}
  const char* file_ = "";  // nullptr: the call names its address
  unsigned line_ = 0;
  uint16_t segment_ = 0;
  uint16_t offset_ = 0;
};

// Remembers the words the program was started with (argv[1..]).
void SetCommandWords(int argc, const char* const* argv);
// The words joined by one blank each, cut to the 126 characters a tail holds.
Text RawCommandTail(int argc, const char* const* argv);
// Leading blanks skipped, stopped at the first CR or NUL, a-z made capitals.
Text NormaliseCommandTail(std::string_view raw);
// The normalised command tail of this run.
Text CommandTail(Where where = Where::current());

int16_t Length(const Text& text);
Text MidPart(const Text& text, int16_t start, int16_t count, Where where = Where::current());
Text TrimRight(const Text& text, Where where = Where::current());
Text UpperCase(const Text& text, Where where = Where::current());
int16_t FindText(const Text& text, const Text& pattern);
// Inline: the finder compares a short text with every line it reads, and
// the first characters decide most comparisons. A text whose characters the
// compiler sees (a constant) is compared without a call.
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

// A count below 0 is error 5.
[[noreturn]] void NegativeCount(Where where);
// `part` becomes the first `size` characters of `text`, for a part longer
// than a text holds in its own storage.
void AssignLongPart(Text& part, const Text& text, size_t size, Where where);
// Inline: the finder takes the first two characters of every line it reads.
// A part that fits a text's own storage asks for no memory and is copied
// character by character, which for a count known when compiled is a few
// moves and no call, wherever the compiler would otherwise keep it apart.
[[gnu::always_inline]] inline Text LeftPart(const Text& text, int16_t count,
                                            Where where = Where::current()) {
  if (count < 0) NegativeCount(where);
  const size_t size =
      static_cast<size_t>(count) < text.size() ? static_cast<size_t>(count) : text.size();
  constexpr size_t kOwnStorage = 15;  // what every text holds without memory of its own
  Text part(kOwnStorage, '\0');
  if (size <= kOwnStorage) {
    for (size_t i = 0; i < size; ++i) part[i] = text[i];
    part.resize(size);
  } else {
    AssignLongPart(part, text, size, where);
  }
  return part;
}

// TextEqual(LeftPart(text, count), pattern), without making the part, so
// no memory is asked for: the finder tests the first characters of every
// line it reads. A count below 0 is error 5, as for LeftPart.
inline bool LeftPartEquals(const Text& text, int16_t count, std::string_view pattern,
                           Where where = Where::current()) {
  if (count < 0) NegativeCount(where);
  const size_t size =
      static_cast<size_t>(count) < text.size() ? static_cast<size_t>(count) : text.size();
  return TextEqual(std::string_view(text.data(), size), pattern);
}

}  // namespace modscout
