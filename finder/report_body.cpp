#include "finder/report_body.h"

#include <cstring>
#include <string_view>

#include "finder/code_address.h"
#include "services/text/numeric.h"

namespace modscout {
namespace {

// The change report's segment, as in change_report.cpp.
constexpr CodeSegment At{3};

// A change block: the line number under a rule of equals signs, the lines
// before the header, the header and the changed lines marked, then as many
// plain lines after them.
// The rule is a constant, not a text made at the first heading: bodies are
// built on worker threads that may still run while the program ends.
constexpr std::string_view kRule =
    "=================================================================";
static_assert(kRule.size() == 65);
constexpr int kContextLines = 3;

// A change header starts with an asterisk and a backslash; its change
// count stands in columns 13 and 14.
constexpr std::string_view kChangeMark = "*\\";
constexpr size_t kCountOffset = 12;
constexpr size_t kCountWidth = 2;

// The change count as ValueOf reads it: two digits, as nearly every header
// has them, at once, anything else by ValueOf's own reading.
NumberRead ReadCount(std::string_view field) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (field.size() == 2 && digit(field[0]) && digit(field[1])) {
    return {static_cast<double>((field[0] - '0') * 10 + (field[1] - '0')), 0};
  }
  return ReadValueOf(Text(field));
}

}  // namespace

bool ReportBody::Take(std::string_view bytes) {
  if (stop_.cause != BodyStop::Cause::kNone || !lines_.WantsBytes()) return false;
  lines_.Give(bytes);
  TakeLines();
  KeepLinesBefore();
  return stop_.cause == BodyStop::Cause::kNone && lines_.WantsBytes();
}

void ReportBody::End() {
  if (stop_.cause != BodyStop::Cause::kNone) return;
  lines_.GiveEnd();
  TakeLines();
}

void ReportBody::TakeLines() {
  TextLines::Line line;
  while (true) {
    // Outside every block, lines are only counted, up to the next header,
    // and the last three kept for a block's heading.
    if (end_line_ < AddOne(line_number_)) SkipLines();
    switch (lines_.Take(line)) {
      case TextLines::Next::kLine:
        Line(line);
        if (stop_.cause != BodyStop::Cause::kNone) return;
        continue;
      case TextLines::Next::kTooLong:
        stop_.cause = BodyStop::Cause::kLineTooLong;
        stop_.line = lines_.lines_taken() + 1;
        stop_.line_number = line_number_;
        return;
      case TextLines::Next::kMoreBytes:
      case TextLines::Next::kEnd:
        return;
    }
  }
}

void ReportBody::SkipLines() {
  std::string_view last[3];
  size_t kept = 0;
  const int64_t skipped = lines_.SkipLines(kChangeMark, last, kept);
  if (skipped == 0) return;
  line_number_ = CountOn(line_number_, skipped);
  for (size_t i = 0; i < kept; ++i) {
    current_ = (current_ + 1) % kSlots;
    slots_[current_] = last[i];
  }
}

// One line: counted, put in the look-back slots; a change header opens a
// block, and a line inside one is written, a changed one marked.
void ReportBody::Line(const TextLines::Line& taken) {
  line_number_ = AddOne(line_number_);
  current_ = (current_ + 1) % kSlots;
  std::string_view& line = slots_[current_];
  line = taken.text;
  if (!taken.in_bytes_given) line = own_[current_].assign(line);

  if (line.starts_with(kChangeMark)) {
    const std::string_view count_field =
        line.size() > kCountOffset ? line.substr(kCountOffset, kCountWidth) : std::string_view();
    const NumberRead count = ReadCount(count_field);
    if (count.error != 0) {
      stop_ = {BodyStop::Cause::kCountRefused, lines_.lines_taken(), line_number_,
               Text(count_field)};
      return;
    }
    // A count of two characters and a line number of a single stay far
    // within the range of a single: these stores cannot overflow.
    const float change_count = static_cast<float>(count.value);
    end_line_ = static_cast<float>((Extended(line_number_) + change_count) + kContextLines);
    Heading();
  }

  if (end_line_ >= line_number_) {
    if (line_number_ <= Extended(end_line_) - kContextLines) {
      if (kChangedLineMark.size() + line.size() > static_cast<size_t>(kMaxTextLength)) {
        stop_ = {BodyStop::Cause::kMarkedLineTooLong, lines_.lines_taken(), line_number_,
                 Text(line)};
        return;
      }
      out_.WriteLine(line, At(0x008E), kChangedLineMark);
    } else {
      out_.WriteLine(line, At(0x0090));
    }
  }
}

void ReportBody::Heading() {
  out_.WriteLine(" ", At(0x0057));
  out_.WriteLine(kRule, At(0x0058));
  out_.WriteText("Line Number", At(0x0059));
  out_.WriteLine(FormatNumber(line_number_), At(0x005A));
  out_.WriteLine(slots_[(current_ + 1) % kSlots], At(0x005B));
  out_.WriteLine(slots_[(current_ + 2) % kSlots], At(0x005C));
  out_.WriteLine(slots_[(current_ + 3) % kSlots], At(0x005D));
}

void ReportBody::KeepLinesBefore() {
  // A heading reads the three lines before its header: the current one and
  // the two before it now. The oldest slot is taken by the next line first.
  constexpr unsigned kKept = kSlots - 1;
  unsigned slots[kKept];
  size_t offsets[kKept];
  size_t size = 0;
  for (unsigned back = 0; back < kKept; ++back) {
    slots[back] = (current_ + kSlots - back) % kSlots;
    offsets[back] = size;
    const std::string_view line = slots_[slots[back]];
    if (line.data() != own_[slots[back]].data()) size += line.size();
  }
  kept_store_ ^= 1;
  KeptLines& store = kept_[kept_store_];
  char* to = store.bytes;
  if (size > KeptLines::kInline) {
    store.text.resize(size);
    to = store.text.data();
  }
  for (unsigned back = 0; back < kKept; ++back) {
    std::string_view& line = slots_[slots[back]];
    if (line.data() == own_[slots[back]].data()) continue;
    if (!line.empty()) std::memcpy(to + offsets[back], line.data(), line.size());
    line = {to + offsets[back], line.size()};
  }
  slots_[(current_ + 1) % kSlots] = {};
}

}  // namespace modscout
