// Plain lines: the lines that need no reading rule beyond their CR LF end.
// An input channel takes such a line in one step; for a file read ahead, the
// reading thread finds them all beforehand, so that the channel only copies
// each line out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/text.h"

namespace modscout {

inline constexpr char kEndOfFileMark = '\x1A';

// Where `byte` first stands in bytes[from, end), or end.
inline size_t OffsetOf(const char* bytes, size_t from, size_t end, char byte) {
  const void* found = std::memchr(bytes + from, byte, end - from);
  return found ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : end;
}

// Where a file's bytes end for its reader: at the first end-of-file mark, if any.
inline size_t EndBeforeMark(const char* bytes, size_t size) {
  return OffsetOf(bytes, 0, size, kEndOfFileMark);
}

// Whether the line from `line` up to `cr`, the first CR at or after it, is
// plain: the CR followed by an LF before `limit` (and no NUL before limit),
// no LF just before the CR, and shorter than a text may be.
inline bool EndsPlainly(const char* line, const char* cr, const char* limit) {
  if (cr + 1 >= limit || cr[1] != '\n') return false;
  if (cr > line && cr[-1] == '\n') return false;
  return cr - line < kMaxTextLength;
}

// The runs of plain lines of a block, found once: every place right after a
// CR LF (and the block's start) where a line may begin, and for each the
// place where the run of plain lines from there ends.
class PlainLineIndex {
 public:
  // Indexes block[0, end).
  static PlainLineIndex Build(const char* block, size_t end);
  // The same into this index, its storage reused.
  void Rebuild(const char* block, size_t end);

  // Where a run of plain lines from `position` ends: the lines passed are
  // starts [first, last) of the index, the next line begins at
  // LineStart(last). False when no line start of the index is at
  // `position`.
  bool RunFrom(size_t position, size_t& first, size_t& last) const;

  size_t LineStart(size_t index) const { return starts_[index]; }
  // The length of the plain line at start `index`, without its CR LF.
  size_t PlainLineLength(size_t index) const { return starts_[index + 1] - 2 - starts_[index]; }
  // All line starts, ascending, for a reader that walks a run itself.
  const uint32_t* starts() const { return starts_.data(); }

  size_t ByteSize() const { return starts_.capacity() * sizeof(uint32_t) * 2; }

 private:
  std::vector<uint32_t> starts_;    // ascending
  std::vector<uint32_t> run_ends_;  // for each start: the first start of no plain line
  mutable size_t next_ = 0;         // where the last run found ended
};

// A whole file's bytes as an input channel reads them, worked out once: where
// they end, the first NUL, and the plain lines.
struct BlockDigest {
  size_t end = 0;        // the bytes before the first end-of-file mark
  size_t first_nul = 0;  // the first NUL before `end`, or `end`
  PlainLineIndex plain_lines;

  static BlockDigest Of(const char* bytes, size_t size);
  // The same into this digest, its storage reused.
  void Redo(const char* bytes, size_t size);
  size_t ByteSize() const { return sizeof *this + plain_lines.ByteSize(); }
};

}  // namespace modscout
