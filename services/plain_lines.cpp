// The index is made in one pass over the CRs of the block: each CR ends the
// line begun at the latest start, and a CR LF makes the next start.
#include "services/plain_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace modscout {
namespace {

const char* Find(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
}

}  // namespace

PlainLineIndex PlainLineIndex::Build(const char* block, size_t end, std::string_view stop_prefix) {
  PlainLineIndex index;
  index.stop_prefix_ = std::string(stop_prefix);
  if (end > std::numeric_limits<uint32_t>::max()) return index;
  const char* const block_end = block + end;
  std::vector<bool> plain;
  const char* nul = Find(block, block_end, '\0');  // the first NUL not yet passed
  index.starts_.push_back(0);
  const char* line = block;  // the latest start, its line still open
  bool open = true;
  for (const char* cr = Find(block, block_end, '\r'); cr != nullptr;
       cr = Find(cr + 1, block_end, '\r')) {
    if (open) {
      if (nul != nullptr && nul < line) nul = Find(line, block_end, '\0');
      plain.push_back(IsPlainLine(line, cr, nul ? nul : block_end, stop_prefix));
      open = false;
    }
    if (cr + 1 < block_end && cr[1] == '\n') {
      line = cr + 2;
      index.starts_.push_back(static_cast<uint32_t>(line - block));
      open = true;
    }
  }
  if (open) plain.push_back(false);  // a line without a CR

  const size_t count = index.starts_.size();
  index.run_ends_.resize(count);
  for (size_t i = count; i-- > 0;) {
    // A plain line always makes the next start, so i + 1 exists then.
    index.run_ends_[i] = plain[i] ? index.run_ends_[i + 1] : static_cast<uint32_t>(i);
  }
  return index;
}

bool PlainLineIndex::RunFrom(size_t position, size_t& first, size_t& last) const {
  // A block is read front to back: the start sought is mostly a few lines
  // after the one found last.
  constexpr size_t kNearby = 16;
  size_t at = next_ < starts_.size() && starts_[next_] <= position ? next_ : starts_.size();
  for (size_t step = 0; at < starts_.size() && starts_[at] < position; ++at) {
    if (++step == kNearby) {
      at = starts_.size();
      break;
    }
  }
  if (at == starts_.size()) {
    at = static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), position) -
                             starts_.begin());
  }
  if (at == starts_.size() || starts_[at] != position) return false;
  first = at;
  last = run_ends_[first];
  next_ = last;
  return true;
}

}  // namespace modscout
