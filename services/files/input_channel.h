// An input channel: delivers the lines of its file by the reading rules, or
// its bytes as they stand. The file is read in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "services/errors/where.h"
#include "services/files/channel_file.h"
#include "services/files/text_lines.h"
#include "services/text/text.h"

namespace modscout {

class InputChannel {
 public:
  // A file opened for reading. Throws std::bad_alloc when there is no
  // memory for the block.
  explicit InputChannel(ChannelFile file);
  // The channel on another file, as if made anew; its storage is kept.
  void Reopen(ChannelFile file);

  ChannelFile& file() { return file_; }
  const ChannelFile& file() const { return file_; }

  // Each call throws its RunError: a failed read of the file, or the one
  // named.

  // Whether no line is left: the file has no byte left, or
  // its next byte is the end-of-file mark.
  bool AtEnd(Where where);

  // The next line into `line`, whose storage is reused from one line to the
  // next: error 62 at the end, 5 for a line too long, 14 when no memory is
  // left for it.
  void ReadLine(Text& line, Where where);

  // The next block of the file's bytes, as they stand; empty at its end. Valid until the next call.
  // A channel is read by lines or by blocks, not both.
  std::string_view ReadBlock(Where where);

  // Error 5 for line `line_number` of the file, too long: found by ReadLine,
  // or by a reader of the blocks.
  RunError LineTooLong(int64_t line_number, Where where) const;

 private:
  // The lines are given the next block, or the end of the file.
  void GiveNextBlock(Where where);

  ChannelFile file_;
  std::unique_ptr<char[]> block_;
  TextLines lines_;
  int64_t bytes_read_ = 0;
  // No byte comes after the block read last.
  bool last_block_ = false;
};

}  // namespace modscout
