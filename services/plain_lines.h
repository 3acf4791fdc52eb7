// Plain lines: the lines that need no reading rule beyond their CR LF end.
// A run of them, none starting with a given prefix, can be passed over
// without gathering each line: by scanning for CRs, or faster still with an
// index of the runs made beforehand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace modscout {

// Whether the line from `line` up to `cr`, the first CR at or after it,
// ends plainly: the CR followed by an LF before `limit` (and no NUL before
// limit), no LF just before the CR, and shorter than a text may be.
inline bool EndsPlainly(const char* line, const char* cr, const char* limit) {
  if (cr + 1 >= limit || cr[1] != '\n') return false;
  if (cr > line && cr[-1] == '\n') return false;
  return cr - line < kMaxTextLength;
}

// Whether that line is plain: it ends plainly and does not start with
// `stop_prefix`.
inline bool IsPlainLine(const char* line, const char* cr, const char* limit,
                        std::string_view stop_prefix) {
  if (!EndsPlainly(line, cr, limit)) return false;
  if (static_cast<size_t>(limit - line) < stop_prefix.size()) return true;
  for (size_t i = 0; i < stop_prefix.size(); ++i) {
    if (line[i] != stop_prefix[i]) return true;
  }
  return false;
}

// The runs of plain lines of a block, found once: every place right after a
// CR LF (and the block's start) where a line may begin, and for each the
// place where the run of plain lines from there ends.
class PlainLineIndex {
 public:
  // Indexes block[0, end) for lines not starting with `stop_prefix`.
  static PlainLineIndex Build(const char* block, size_t end, std::string_view stop_prefix);

  std::string_view stop_prefix() const { return stop_prefix_; }

  // Where a run of plain lines from `position` ends: the lines passed are
  // starts [first, last) of the index, the next line begins at
  // LineStart(last). False when no line start of the index is at
  // `position`.
  bool RunFrom(size_t position, size_t& first, size_t& last) const;

  size_t LineStart(size_t index) const { return starts_[index]; }
  // The length of the plain line at start `index`, without its CR LF.
  size_t PlainLineLength(size_t index) const { return starts_[index + 1] - 2 - starts_[index]; }

  size_t ByteSize() const { return starts_.capacity() * sizeof(uint32_t) * 2; }

 private:
  std::string stop_prefix_;
  std::vector<uint32_t> starts_;    // ascending
  std::vector<uint32_t> run_ends_;  // for each start: the first start of no plain line
  mutable size_t next_ = 0;         // where the last run found ended
};

}  // namespace modscout
