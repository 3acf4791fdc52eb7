// Reading ahead, for the channels: the files a list names are read on
// background threads while the program works on the ones before them, and
// their plain lines are indexed there too.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/read_ahead.h"
#include "services/plain_lines.h"

namespace modscout {

// A file's bytes as an input channel's first block sees them, worked out on
// the reading thread.
struct BlockDigest : platform::ReadAheadDigest {
  size_t end = 0;         // the bytes before the first end-of-file mark
  bool mark_met = false;  // a mark stood there
  size_t first_nul = 0;   // the first NUL before `end`, or `end`
  PlainLineIndex plain_lines;

  size_t ByteSize() const override { return sizeof *this + plain_lines.ByteSize(); }
};

// What was read ahead of the file at `host_path`, when it still is that
// file; names further down the list are then read ahead in turn.
std::optional<platform::ReadAheadFile> TakeReadAhead(const std::string& host_path);

// Gives back the buffer of a file read ahead, once its channel is closed.
void GiveBackReadAhead(std::unique_ptr<char[]> bytes, size_t capacity);

// Drops what was read ahead of a file the program is about to change.
void ForgetReadAhead(const std::string& host_path);

}  // namespace modscout
