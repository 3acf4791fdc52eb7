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
