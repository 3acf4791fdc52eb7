// An input channel: delivers the lines of its file by the reading rules, or
// its bytes as they stand. The file is read in large blocks; those of a
// large file are read ahead, in order, on a helper thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "os/file.h"
#include "services/errors/where.h"
#include "services/files/blocks_ahead.h"
#include "services/files/channel_file.h"
#include "services/files/text_lines.h"
#include "services/text/text.h"

namespace modscout {

// A file of at least this many bytes when opened has its blocks read ahead:
// on a smaller one, handing the blocks from one processor to another costs
// more than reading beside the program's work gains (docs/performance.md).
inline constexpr int64_t kReadAheadFrom = int64_t{256} << 20;
// The blocks read ahead and not yet done with, at most.
inline constexpr size_t kBlocksAhead = 16;

class InputChannel {
 public:
  // How the channel reads the next bytes of its file: 0 or the host's errno.
  using ReadFunction = std::function<int(os::File& file, char* buffer, size_t size, size_t& count)>;

  // A file opened for reading. Throws std::bad_alloc when there is no
  // memory for the block.
  explicit InputChannel(ChannelFile file);
  // The channel on another file, as if made anew; its storage is kept.
  void Reopen(ChannelFile file);
  // The helper, if any, is stopped before the file is closed.
  ~InputChannel() { ahead_.Stop(); }
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  // Stops the reading ahead, then closes the file: 0, or the errno of the
  // close.
  int Close();
  // The file is read on the program's thread only, each block as it is
  // asked for: for a file that the run itself may change while it is read.
  void ReadOnlyInTurn() { may_read_ahead_ = false; }

  // For tests: the file read by `read` instead of os::File::Read, and read
  // ahead from `size` bytes on (until the channel is reopened).
  void set_read(ReadFunction read) { read_ = std::move(read); }
  void set_read_ahead_from(int64_t size) { read_ahead_from_ = size; }
  bool reading_ahead() const { return ahead_.running(); }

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
  // One read of the file, on this thread or the helper's.
  int Read(char* buffer, size_t size, size_t& count) {
    return read_ ? read_(file_.file, buffer, size, count) : file_.file.Read(buffer, size, count);
  }
  // Before the first read: the helper started on a large file.
  void StartReadingAhead();

  ChannelFile file_;
  std::unique_ptr<char[]> block_;
  TextLines lines_;
  int64_t bytes_read_ = 0;
  // No byte comes after the block read last.
  bool last_block_ = false;
  bool may_read_ahead_ = true;
  bool ahead_decided_ = false;  // whether it reads ahead is decided
  int64_t read_ahead_from_ = kReadAheadFrom;
  ReadFunction read_;
  BlocksAhead ahead_{kInputBlockSize, kBlocksAhead};
};

}  // namespace modscout
