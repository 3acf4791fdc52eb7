// An input channel: delivers the lines of its file by the reading rules. The
// file is read in large blocks and lines are split inside the block; a file
// read ahead is one block whose plain lines were found beforehand, and such
// a line is taken in a few steps. That path is inline, since the finder
// reads every line of every program file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "services/channel_file.h"
#include "services/file_read_ahead.h"
#include "services/line_cursor.h"
#include "services/plain_lines.h"
#include "services/text.h"

namespace modscout {

class InputChannel {
 public:
  // A file opened for reading, read block by block. Throws std::bad_alloc
  // when there is no memory for the block.
  explicit InputChannel(ChannelFile file);
  // A file read ahead: its bytes, and what the reading thread found in
  // them, become the channel's one block.
  InputChannel(ChannelFile file, host::ReadAheadFile& read);
  ~InputChannel();  // a block read ahead is given back for reuse
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  // A channel read block by block serves the next file opened so, its
  // storage kept: Retire when its file is closed, Reopen for the next one,
  // which then reads as a channel made for it.
  bool reads_by_blocks() const { return !block_read_ahead_; }
  void Retire();
  void Reopen(ChannelFile file);

  ChannelFile& file() { return file_; }
  const ChannelFile& file() const { return file_; }

  // The plain lines in hand are kept in `lines` from now on, where the
  // channel's user may take them itself (LineCursor::Take) between the calls
  // below; `lines` must stay until the channel is gone, which empties it.
  void KeepLinesIn(LineCursor& lines);

  // True when no line is left: the file has no byte left, or its next byte
  // is the end-of-file mark.
  bool AtEnd(Where where) { return !lines_->HasLine() && !HasByteAfterLines(where); }

  // The next line into `line`, whose storage is reused from one line to the
  // next. Raises error 62 at the end, 5 for a line too long, 14 when no
  // memory is left for it.
  void ReadLine(Text& line, Where where) {
    if (!lines_->Take(line)) ReadLineFromBytes(line, where);
  }

  // The line read last, when it lies wholly in the block and ended with
  // CR LF, and the offset in the file right after it. False otherwise.
  bool LastLine(std::string_view& line, int64_t& offset_after) const;

 private:
  // No line read last lies wholly in the block.
  static constexpr size_t kNoLine = SIZE_MAX;

  bool HasByte(Where where) { return position_ < end_ || NextBlock(where); }
  bool HasByteAfterLines(Where where) {
    CatchUp();
    return HasByte(where);
  }

  // Lines taken from the lines in hand move the position on: the position
  // is then the start after the last of them.
  void CatchUp() {
    if (lines_->next == caught_up_) return;
    lines_delivered_ += lines_->next - caught_up_;
    caught_up_ = lines_->next;
    last_line_ = caught_up_[-1];
    position_ = caught_up_[0];
  }

  // Copies block[begin, begin + size) into the line, reusing its storage.
  // A line that needs more storage gets at least what the inline copy of a
  // line wants (LineCursor::kCopyWidth), so that later lines take that path.
  void CopyLine(size_t begin, size_t size, Text& line) const {
    if (size > line.capacity()) line.reserve(std::max(size, LineCursor::kCopyWidth));
    line.clear();
    line.append(block_.get() + begin, size);
  }

  void ReadLineFromBytes(Text& line, Where where);
  bool NextBlock(Where where);
  bool StartBlock(size_t size);
  bool FindRun();
  bool TakePlainLine(Text& line);
  void GatherLine(Text& line, Where where);
  void AppendRun(size_t begin, size_t end, Text& line);
  void CheckLineLength(const Text& line, Where where) const;
  void NoteIfLineFeedsAlone(const Text& line) const;
  size_t NextNul(size_t from) const { return OffsetOf(block_.get(), from, end_, '\0'); }

  ChannelFile file_;
  // block[position, end) are bytes still to deliver; none of them is the
  // end-of-file mark. last_block: no byte comes after the block, since a
  // mark stood at its end or it holds the whole file as it was read ahead.
  std::unique_ptr<char[]> block_;
  size_t block_size_ = 0;
  // A file read ahead is one block, the last, with its plain lines indexed.
  // The lines of the run of plain lines at the position are starts
  // [run_next, run_end) of the index.
  bool block_read_ahead_ = false;
  BlockDigest digest_;
  const uint32_t* line_starts_ = nullptr;  // of the index, when there is one
  // The run of indexed plain lines at the position, in hand; `lines` is
  // `own_lines` or where KeepLinesIn put them. The position and the line
  // read last are as they were when lines.next was `caught_up`.
  LineCursor own_lines_;
  LineCursor* lines_ = &own_lines_;
  const uint32_t* caught_up_ = nullptr;
  // Lines delivered, those taken from the lines in hand since `caught_up`
  // not counted: the number of the line being read, less one, once caught
  // up.
  int64_t lines_delivered_ = 0;
  int64_t bytes_read_ = 0;    // from the file, by this channel
  int64_t block_offset_ = 0;  // of the block's first byte in the file
  size_t position_ = 0;
  size_t end_ = 0;
  size_t next_nul_ = 0;  // the first NUL at or after the position, or end
  // Where the line read last begins, when it lies wholly in the block and
  // ended with CR LF just before the position.
  size_t last_line_ = kNoLine;
  bool last_block_ = false;
  bool at_end_ = false;
};

}  // namespace modscout
