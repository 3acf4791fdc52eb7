// The plain lines an input channel has in hand: a run of lines in a block of
// bytes, each ending in CR LF right before the next one begins, so that a
// line is taken in a few steps, inline, with no call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/text.h"

namespace modscout {

struct LineCursor {
  // Lines up to this long are copied this many bytes at once, then cut to
  // their length: a copy of one size takes the same steps for every line,
  // where a copy of each line's own size branches on that size, and lines
  // of many lengths then cost a mispredicted branch each.
  static constexpr size_t kCopyWidth = 128;

  const char* bytes = nullptr;
  // The starts of the lines left in the run are [next, end); a line ends two
  // bytes (its CR LF) before the start after it.
  const uint32_t* next = nullptr;
  const uint32_t* end = nullptr;
  // How many bytes from `bytes` on may be read.
  size_t limit = 0;

  bool HasLine() const { return next != end; }

  // The next line into `line`, when it fits the storage the line has: no
  // memory asked for, no failure. False otherwise, and nothing is taken.
  bool Take(Text& line) {
    const uint32_t* const start = next;
    if (start == end) return false;
    const size_t begin = start[0];
    const size_t size = start[1] - 2 - begin;
    const size_t room = line.capacity();
    if (size > room) return false;
    if (size <= kCopyWidth && room >= kCopyWidth && begin + kCopyWidth <= limit) {
      line.assign(bytes + begin, kCopyWidth);
      line.resize(size);
    } else {
      line.clear();
      line.append(bytes + begin, size);
    }
    next = start + 1;
    return true;
  }
};

}  // namespace modscout
