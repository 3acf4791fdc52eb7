// The index is made in one pass over the CRs of the block: each CR ends the
// line begun at the latest start, and a CR LF makes the next start.
#include "services/plain_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace modscout {
namespace {

const char* Find(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
}

}  // namespace

PlainLineIndex PlainLineIndex::Build(const char* block, size_t end) {
  PlainLineIndex index;
  index.Rebuild(block, end);
  return index;
}

void PlainLineIndex::Rebuild(const char* block, size_t end) {
  starts_.clear();
  run_ends_.clear();
  next_ = 0;
  if (end > std::numeric_limits<uint32_t>::max()) return;
  const char* const block_end = block + end;
  // Whether the line at each start is plain stands in run_ends_ until the
  // runs are worked out below.
  std::vector<uint32_t>& plain = run_ends_;
  const char* nul = Find(block, block_end, '\0');  // the first NUL not yet passed
  starts_.push_back(0);
  const char* line = block;  // the latest start, its line still open
  bool open = true;
  for (const char* cr = Find(block, block_end, '\r'); cr != nullptr;
       cr = Find(cr + 1, block_end, '\r')) {
    if (open) {
      if (nul != nullptr && nul < line) nul = Find(line, block_end, '\0');
      plain.push_back(EndsPlainly(line, cr, nul ? nul : block_end));
      open = false;
    }
    if (cr + 1 < block_end && cr[1] == '\n') {
      line = cr + 2;
      starts_.push_back(static_cast<uint32_t>(line - block));
      open = true;
    }
  }
  if (open) plain.push_back(false);  // a line without a CR

  for (size_t i = starts_.size(); i-- > 0;) {
    // A plain line always makes the next start, so i + 1 exists then.
    run_ends_[i] = plain[i] != 0 ? run_ends_[i + 1] : static_cast<uint32_t>(i);
  }
}

bool PlainLineIndex::RunFrom(size_t position, size_t& first, size_t& last) const {
  // A block is read front to back: the search starts where the last run
  // found ended, when that lies before the place sought.
  const size_t from = next_ < starts_.size() && starts_[next_] <= position ? next_ : 0;
  const auto found = std::lower_bound(starts_.begin() + static_cast<std::ptrdiff_t>(from),
                                      starts_.end(), position);
  if (found == starts_.end() || *found != position) return false;
  first = static_cast<size_t>(found - starts_.begin());
  last = run_ends_[first];
  next_ = last;
  return true;
}

BlockDigest BlockDigest::Of(const char* bytes, size_t size) {
  BlockDigest digest;
  digest.Redo(bytes, size);
  return digest;
}

void BlockDigest::Redo(const char* bytes, size_t size) {
  end = EndBeforeMark(bytes, size);
  first_nul = OffsetOf(bytes, 0, end, '\0');
  plain_lines.Rebuild(bytes, end);
}

}  // namespace modscout
