// Reading ahead, for the channels: the files a list names are read on
// background threads while the program works on the ones before them, and
// their plain lines are indexed there too.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/file_read_ahead.h"
#include "services/plain_lines.h"

namespace modscout {

// A file's bytes as an input channel's block sees them, worked out on the
// reading thread.
struct BlockDigest : host::ReadAheadDigest {
  size_t end = 0;        // the bytes before the first end-of-file mark
  size_t first_nul = 0;  // the first NUL before `end`, or `end`
  PlainLineIndex plain_lines;

  size_t ByteSize() const override { return sizeof *this + plain_lines.ByteSize(); }
};

// Works the digest out by the channels' reading rules (in text_file).
std::unique_ptr<BlockDigest> DigestBlock(const char* bytes, size_t size,
                                         std::string_view stop_prefix);

// What was read ahead of the file at `host_path`, when it still is that
// file; names further down the list are then read ahead in turn.
std::optional<host::ReadAheadFile> TakeReadAhead(const std::string& host_path);

}  // namespace modscout
