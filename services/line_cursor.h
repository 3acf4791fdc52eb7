// The plain lines an input channel has in hand: a run of lines in a block of
// bytes, each ending in CR LF right before the next one begins, so that a
// line is taken in a few steps, inline, with no call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/text.h"

namespace modscout {

struct LineCursor {
  const char* bytes = nullptr;
  // The starts of the lines left in the run are [next, end); a line ends two
  // bytes (its CR LF) before the start after it.
  const uint32_t* next = nullptr;
  const uint32_t* end = nullptr;

  bool HasLine() const { return next != end; }

  // The next line into `line`, when it fits the storage the line has: no
  // memory asked for, no failure. False otherwise, and nothing is taken.
  bool Take(Text& line) {
    const uint32_t* const start = next;
    if (start == end) return false;
    const size_t begin = start[0];
    const size_t size = start[1] - 2 - begin;
    if (size > line.capacity()) return false;
    line.clear();
    line.append(bytes + begin, size);
    next = start + 1;
    return true;
  }
};

}  // namespace modscout
