#include "services/files/text_lines.h"

#include <algorithm>
#include <cstring>

#include "services/files/block_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the first CR or LF stands in bytes[from, end), or end: both are
// looked for in one pass, 16 bytes at a time (32 where the processor can),
// since a line is short and two searches, one for each, cost nearly twice.
size_t LineEndOfPlain(const char* bytes, size_t from, size_t end) {
#if defined(__SSE2__)
  const __m128i carriage_returns = _mm_set1_epi8(kCarriageReturn);
  const __m128i line_feeds = _mm_set1_epi8(kLineFeed);
  for (; from + 16 <= end; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, carriage_returns), _mm_cmpeq_epi8(block, line_feeds)));
    if (found != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  for (; from < end; ++from) {
    if (bytes[from] == kCarriageReturn || bytes[from] == kLineFeed) return from;
  }
  return end;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t LineEndOfWide(const char* bytes, size_t from, size_t end) {
  const __m256i carriage_returns = _mm256_set1_epi8(kCarriageReturn);
  const __m256i line_feeds = _mm256_set1_epi8(kLineFeed);
  for (; from + 32 <= end; from += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from));
    const int found = _mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block, carriage_returns), _mm256_cmpeq_epi8(block, line_feeds)));
    if (found != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
  return LineEndOfPlain(bytes, from, end);
}
#endif

using LineEndFinder = size_t (*)(const char* bytes, size_t from, size_t end);

// The finder for this processor, chosen once.
const LineEndFinder LineEndOf = [] {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return &LineEndOfWide;
#endif
  return &LineEndOfPlain;
}();

}  // namespace

void TextLines::Reset() {
  bytes_ = nullptr;
  position_ = 0;
  end_ = 0;
  size_ = 0;
  searched_ = true;
  clean_to_ = 0;
  next_nul_ = 0;
  no_more_bytes_ = false;
  skip_line_feed_ = false;
  gathering_ = false;
  gathered_.clear();
  too_long_ = false;
  lines_taken_ = 0;
}

void TextLines::Give(std::string_view bytes) {
  bytes_ = bytes.data();
  size_ = bytes.size();
  position_ = 0;
  if (counting_ == LineCounting::kLineByLine) {
    end_ = OffsetOf(bytes_, 0, size_, kEndOfFileMark);
    next_nul_ = OffsetOf(bytes_, 0, end_, '\0');
    if (end_ < size_) no_more_bytes_ = true;
  } else {
    searched_ = false;
    clean_to_ = 0;
  }
}

// A line gathered from the bytes before ends at the first line end in these:
// only the bytes up to it and the one after it (an LF that goes with a CR)
// are searched then, so that they are known for that line alone; the rest
// is left to the pass of SkipLines's count. Anything else searches them all.
void TextLines::SearchBeforeTake() {
  if (gathering_ && !skip_line_feed_ && !too_long_) {
    const size_t at = LineEndOf(bytes_, 0, size_);
    if (at + 1 < size_ && NulOrMarkOf(counting_, bytes_, at + 2) == at + 2) {
      clean_to_ = at + 2;
      end_ = size_;
      next_nul_ = clean_to_;
      return;
    }
  }
  SearchFrom(clean_to_);
}

void TextLines::SearchFrom(size_t from) {
  // The first of either in one pass: a mark there has no NUL before it;
  // after a NUL, the mark is looked for further on.
  const size_t first = from + NulOrMarkOf(counting_, bytes_ + from, size_ - from);
  next_nul_ = first;
  end_ = first == size_ || bytes_[first] == kEndOfFileMark
             ? first
             : OffsetOf(bytes_, first + 1, size_, kEndOfFileMark);
  if (end_ < size_) no_more_bytes_ = true;
  searched_ = true;
}

size_t TextLines::NextOf(size_t& cached, size_t from, char byte) const {
  if (cached < from) cached = OffsetOf(bytes_, from, end_, byte);
  return cached;
}

// The line ended at the line end at `at`; an LF right after a CR goes with it.
void TextLines::EndedAt(size_t at) {
  position_ = at + 1;
  if (bytes_[at] != kCarriageReturn) return;
  if (position_ < end_) {
    if (bytes_[position_] == kLineFeed) ++position_;
  } else {
    skip_line_feed_ = WantsBytes();
  }
}

bool TextLines::TakeWhole(Line& line) {
  const size_t begin = position_;
  const size_t at = LineEndOf(bytes_, begin, end_);
  // A line end beyond the longest line would end a line too long.
  if (at == end_ || at - begin > kLongest) return false;
  if (NextOf(next_nul_, begin, '\0') < at) return false;
  line = {std::string_view(bytes_ + begin, at - begin), true};
  EndedAt(at);
  ++lines_taken_;
  return true;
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
    gathered_.clear();
  }
  const size_t at = LineEndOf(bytes_, position_, end_);
  for (size_t from = position_; from < at;) {
    const size_t nul = std::min(NextOf(next_nul_, from, '\0'), at);
    const size_t count = std::min(nul - from, kLongest + 1 - gathered_.size());
    gathered_.append(bytes_ + from, count);
    if (gathered_.size() > kLongest) {
      too_long_ = true;
      gathering_ = false;
      return Next::kTooLong;
    }
    from = nul + 1;
  }
  if (at < end_) {
    gathering_ = false;
    EndedAt(at);
    ++lines_taken_;
    line = {gathered_, false};
    return Next::kLine;
  }
  position_ = end_;
  if (WantsBytes()) return Next::kMoreBytes;
  // The file ended the line, not a line end.
  gathering_ = false;
  ++lines_taken_;
  line = {gathered_, false};
  return Next::kLine;
}

// The line that ends right before `next`, a line start after `first`, where
// whole lines without a NUL stand between them; `next` becomes its start.
std::string_view TextLines::LineBefore(size_t first, size_t& next) const {
  size_t text_end = next - 1;
  // An LF right after a CR ended the line with it.
  if (bytes_[text_end] == kLineFeed && text_end > first &&
      bytes_[text_end - 1] == kCarriageReturn) {
    --text_end;
  }
  const size_t begin = LineStartBefore(counting_, bytes_, first, text_end);
  next = begin;
  return std::string_view(bytes_ + begin, text_end - begin);
}

// One line after another from `begin` up to `until`; false when it stopped
// before a line it may not take.
bool TextLines::SkipEachLine(std::string_view mark, size_t end, size_t until, size_t& begin,
                             int64_t& taken) const {
  const char* const bytes = bytes_;
  while (begin < until) {
    if (begin >= end) return false;
    if (bytes[begin] == mark[0] && end - begin >= mark.size() &&
        std::memcmp(bytes + begin, mark.data(), mark.size()) == 0) {
      return false;
    }
    const size_t at = LineEndOf(bytes, begin, end);
    // The line's end, and for a CR whether an LF goes with it, must be in
    // the bytes, and the line short enough.
    if (at >= end || at - begin > kLongest) return false;
    const bool carriage_return = bytes[at] == kCarriageReturn;
    if (carriage_return && at + 1 >= end) return false;
    ++taken;
    begin = at + (carriage_return && bytes[at + 1] == kLineFeed ? 2 : 1);
  }
  return true;
}

int64_t TextLines::SkipLines(std::string_view mark, std::string_view (&last)[3], size_t& kept) {
  kept = 0;
  if (skip_line_feed_ || gathering_ || too_long_) return 0;
  const size_t first = position_;
  size_t begin = position_;
  int64_t taken = 0;
  if (!searched_) {
    // No line was taken from these bytes yet, or only one that ends before
    // clean_to_: the plain run here is counted and searched for NUL and the
    // mark at once, the bytes after it searched as Give would have.
    const BulkLines run = CountPlainRunUnsearched(counting_, bytes_, begin, size_, mark);
    taken = run.lines;
    begin = run.resume;
    SearchFrom(run.irregular);
  } else if (position_ == end_) {
    return 0;
  }
  // No line before the first NUL holds one.
  const size_t end = std::min(end_, NextOf(next_nul_, begin, '\0'));
  // Whole chunks counted in bulk; a chunk where that stops is gone through
  // line by line, and after it the bulk count goes on.
  while (true) {
    const BulkLines bulk = CountLinesInBulk(counting_, bytes_, begin, end, mark);
    taken += bulk.lines;
    begin = bulk.resume;
    if (!SkipEachLine(mark, end, bulk.irregular + 64, begin, taken)) break;
  }
  position_ = begin;
  lines_taken_ += taken;
  kept = static_cast<size_t>(std::min<int64_t>(taken, 3));
  size_t next = begin;
  for (size_t i = kept; i > 0; --i) last[i - 1] = LineBefore(first, next);
  return taken;
}

TextLines::Ahead TextLines::Look() {
  Search();
  if (too_long_) return Ahead::kLine;
  if (!TakeLineFeedAfterCarriageReturn()) return Ahead::kMoreBytes;
  if (gathering_ || position_ < end_) return Ahead::kLine;
  return WantsBytes() ? Ahead::kMoreBytes : Ahead::kNone;
}

}  // namespace modscout
