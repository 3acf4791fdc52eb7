#include "services/common/text_lines.h"

#include <algorithm>
#include <cstring>

namespace modscout {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr size_t kLongest = static_cast<size_t>(kMaxTextLength) - 1;

// Where `byte` first stands in bytes[from, end), or end.
size_t OffsetOf(const char* bytes, size_t from, size_t end, char byte) {
  const void* found = std::memchr(bytes + from, byte, end - from);
  return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : end;
}

}  // namespace

void TextLines::Reset() {
  bytes_ = nullptr;
  position_ = 0;
  end_ = 0;
  next_nul_ = 0;
  no_more_bytes_ = false;
  skip_line_feed_ = false;
  gathering_ = false;
  after_line_feed_ = false;
  gathered_.clear();
  too_long_ = false;
  too_long_line_feed_ = false;
  lines_taken_ = 0;
}

void TextLines::Give(std::string_view bytes) {
  bytes_ = bytes.data();
  position_ = 0;
  end_ = OffsetOf(bytes.data(), 0, bytes.size(), kEndOfFileMark);
  if (end_ < bytes.size()) no_more_bytes_ = true;
  next_nul_ = OffsetOf(bytes_, 0, end_, '\0');
}

size_t TextLines::NextNul(size_t from) {
  if (next_nul_ < from) next_nul_ = OffsetOf(bytes_, from, end_, '\0');
  return next_nul_;
}

// The line ended at the CR at `cr`; an LF right after it goes with it.
void TextLines::EndedByCarriageReturn(size_t cr) {
  position_ = cr + 1;
  if (position_ < end_) {
    if (bytes_[position_] == kLineFeed) ++position_;
  } else {
    skip_line_feed_ = WantsBytes();
  }
}

bool TextLines::TakeWhole(Line& line) {
  const size_t begin = position_;
  // A CR at the limit or beyond would end a line too long.
  const size_t limit = std::min(end_, begin + kLongest + 1);
  for (size_t from = begin;;) {
    const size_t cr = OffsetOf(bytes_, from, limit, kCarriageReturn);
    if (cr == limit) return false;
    if (cr > begin && bytes_[cr - 1] == kLineFeed) {
      from = cr + 1;  // this CR is a character of the line
      continue;
    }
    if (NextNul(begin) < cr) return false;
    line = {std::string_view(bytes_ + begin, cr - begin), true, true};
    EndedByCarriageReturn(cr);
    ++lines_taken_;
    return true;
  }
}

bool TextLines::TakeLineFeedAfterCarriageReturn() {
  if (!skip_line_feed_) return true;
  if (position_ == end_ && WantsBytes()) return false;
  if (position_ < end_ && bytes_[position_] == kLineFeed) ++position_;
  skip_line_feed_ = false;
  return true;
}

// Any line: gathered into the lines' own storage, NULs left out, over as
// many blocks of bytes as it takes.
TextLines::Next TextLines::TakeGathered(Line& line) {
  if (too_long_) return Next::kTooLong;
  if (!TakeLineFeedAfterCarriageReturn()) return Next::kMoreBytes;
  if (!gathering_) {
    if (position_ == end_) return WantsBytes() ? Next::kMoreBytes : Next::kEnd;
    if (TakeWhole(line)) return Next::kLine;
    gathering_ = true;
    after_line_feed_ = false;
    gathered_.clear();
  }
  // Whether the line too long held an LF is told by what was read of it:
  // up to the end of the run in which it grew too long, its CR or the end
  // of the bytes given, as when whole runs are gathered.
  const auto too_long = [this](size_t rest_begin, size_t rest_end) {
    too_long_ = true;
    gathering_ = false;
    too_long_line_feed_ = gathered_.find(kLineFeed) != std::string::npos ||
                          OffsetOf(bytes_, rest_begin, rest_end, kLineFeed) < rest_end;
    return Next::kTooLong;
  };
  while (position_ < end_) {
    const size_t begin = position_;
    const size_t run_end = OffsetOf(bytes_, begin, end_, kCarriageReturn);
    for (size_t from = begin; from < run_end;) {
      const size_t nul = std::min(NextNul(from), run_end);
      const size_t count = std::min(nul - from, kLongest + 1 - gathered_.size());
      gathered_.append(bytes_ + from, count);
      if (gathered_.size() > kLongest) return too_long(from + count, run_end);
      from = nul + 1;
    }
    if (run_end > begin) after_line_feed_ = bytes_[run_end - 1] == kLineFeed;
    if (run_end == end_) {
      position_ = end_;
      break;
    }
    if (after_line_feed_) {
      gathered_ += kCarriageReturn;
      position_ = run_end + 1;
      after_line_feed_ = false;
      if (gathered_.size() > kLongest) return too_long(position_, position_);
      continue;
    }
    gathering_ = false;
    EndedByCarriageReturn(run_end);
    ++lines_taken_;
    line = {gathered_, false, true};
    return Next::kLine;
  }
  if (WantsBytes()) return Next::kMoreBytes;
  // The file ended the line, not a CR.
  gathering_ = false;
  ++lines_taken_;
  line = {gathered_, false, false};
  return Next::kLine;
}

int64_t TextLines::SkipLines(std::string_view mark, std::string_view (&last)[3], size_t& kept) {
  kept = 0;
  if (skip_line_feed_ || gathering_ || too_long_) return 0;
  const char* const bytes = bytes_;
  // No line before the first NUL holds one.
  const size_t end = std::min(end_, NextNul(position_));
  size_t begin = position_;
  int64_t taken = 0;
  // The last lines taken, in a ring: where each begins and ends.
  size_t ring_begin[4];
  size_t ring_end[4];
  while (begin < end) {
    if (bytes[begin] == mark[0] && end - begin >= mark.size() &&
        std::memcmp(bytes + begin, mark.data(), mark.size()) == 0) {
      break;
    }
    size_t cr = OffsetOf(bytes, begin, end, kCarriageReturn);
    while (cr < end && cr > begin && bytes[cr - 1] == kLineFeed) {
      cr = OffsetOf(bytes, cr + 1, end, kCarriageReturn);  // a character of the line
    }
    // The line's end, and whether an LF goes with it, must be in the bytes,
    // and the line short enough.
    if (cr + 1 >= end || cr - begin > kLongest) break;
    const size_t slot = static_cast<size_t>(taken) & 3;
    ring_begin[slot] = begin;
    ring_end[slot] = cr;
    ++taken;
    begin = cr + (bytes[cr + 1] == kLineFeed ? 2 : 1);
  }
  position_ = begin;
  lines_taken_ += taken;
  kept = static_cast<size_t>(std::min<int64_t>(taken, 3));
  for (size_t i = 0; i < kept; ++i) {
    const size_t slot =
        static_cast<size_t>(taken - static_cast<int64_t>(kept) + static_cast<int64_t>(i)) & 3;
    last[i] = std::string_view(bytes + ring_begin[slot], ring_end[slot] - ring_begin[slot]);
  }
  return taken;
}

TextLines::Ahead TextLines::Look() {
  if (too_long_) return Ahead::kLine;
  if (!TakeLineFeedAfterCarriageReturn()) return Ahead::kMoreBytes;
  if (gathering_ || position_ < end_) return Ahead::kLine;
  return WantsBytes() ? Ahead::kMoreBytes : Ahead::kNone;
}

}  // namespace modscout
