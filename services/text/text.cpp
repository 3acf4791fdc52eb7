// Text operations and the command tail. Every character is an 8-bit code
// held unchanged; only the unaccented a to z count as small letters and only
// code 32 counts as a blank.
#include "services/text/text.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "dos/names.h"
#include "services/errors/error_numbers.h"
#include "services/errors/run_error.h"

namespace modscout {
namespace {

// The start-up block holds at most this many characters after the program name.
constexpr std::size_t kMaxCommandTailLength = 126;

constexpr char kBlank = ' ';
constexpr char kCarriageReturn = '\r';
constexpr char kNul = '\0';

}  // namespace

Text RawCommandTail(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += kBlank;
    tail += argv[i];
    if (tail.size() >= kMaxCommandTailLength) break;
  }
  if (tail.size() > kMaxCommandTailLength) tail.resize(kMaxCommandTailLength);
  return tail;
}

Text NormaliseCommandTail(std::string_view raw) {
  std::size_t position = 0;
  while (position < raw.size() && raw[position] == kBlank) ++position;
  Text tail;
  for (; position < raw.size(); ++position) {
    const char c = raw[position];
    if (c == kCarriageReturn || c == kNul) break;
    tail += dos::CapitalOf(c);
  }
  return tail;
}

int16_t Length(const Text& text) { return static_cast<int16_t>(text.size()); }

Text LeftPart(const Text& text, int16_t count, Where where) {
  if (count < 0) throw RunError(kIllegalFunctionCall, where);
  return MakeText([&] { return text.substr(0, static_cast<std::size_t>(count)); }, where);
}

Text MidPart(const Text& text, int16_t start, int16_t count, Where where) {
  if (count < 0) throw RunError(kIllegalFunctionCall, where);
  if (start < 1) throw RunError(kIllegalFunctionCall, where);
  const std::size_t offset = static_cast<std::size_t>(start) - 1;
  if (offset >= text.size()) return Text();
  return MakeText([&] { return text.substr(offset, static_cast<std::size_t>(count)); }, where);
}

Text TrimRight(const Text& text, Where where) {
  const std::size_t last = text.find_last_not_of(kBlank);
  if (last == Text::npos) return Text();
  return MakeText([&] { return text.substr(0, last + 1); }, where);
}

Text UpperCase(const Text& text, Where where) {
  return MakeText(
      [&] {
        Text result = text;
        std::transform(result.begin(), result.end(), result.begin(), dos::CapitalOf);
        return result;
      },
      where);
}

int16_t FindText(const Text& text, const Text& pattern) {
  if (text.empty()) return 0;
  const std::size_t found = text.find(pattern);
  if (found == Text::npos) return 0;
  return static_cast<int16_t>(found + 1);
}

namespace {

// The joined text is made in one piece, its memory asked for once.
Text Joined(std::string_view a, const Text& b, Where where) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) {
    throw RunError(kIllegalFunctionCall, where);
  }
  return MakeText(
      [&] {
        Text joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return joined;
      },
      where);
}

}  // namespace

Text Concatenate(const Text& a, const Text& b, Where where) { return Joined(a, b, where); }

Text Concatenate(const char* a, const Text& b, Where where) { return Joined(a, b, where); }

// A first text made for the join grows in place.
Text Concatenate(Text&& a, const Text& b, Where where) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) {
    throw RunError(kIllegalFunctionCall, where);
  }
  return MakeText([&] { return std::move(a.append(b)); }, where);
}

void NoRoomForText(Where where) { throw RunError(kOutOfStringSpace, where); }

}  // namespace modscout
