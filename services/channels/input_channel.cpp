/*
 * Turns an open file into lines, reading it block by block into one buffer. ReadLine and AtEnd
 * both ask lines_ first and call GiveNextBlock only when it wants more bytes, then ask again.
 * ReadBlock fetches those bytes, and an empty block is passed on as the end of the input.
 */
#include "services/channels/input_channel.h"

#include <new>
#include <utility>

#include "services/common/error_numbers.h"

namespace modscout {

InputChannel::InputChannel(ChannelFile file)
    : file_(std::move(file)), block_(std::make_unique_for_overwrite<char[]>(kInputBlockSize)) {}

// Keeps block_ for the new file; a last_block_ left true would make that file read as empty.
void InputChannel::Reopen(ChannelFile file) {
  file_ = std::move(file);
  lines_.Reset();
  bytes_read_ = 0;
  last_block_ = false;
}

ChannelError InputChannel::ReadBlock(std::string_view& block, Where where) {
  block = {};
  if (last_block_) return {};
  size_t count = 0;
  if (host::Failure failure = file_.file.Read(block_.get(), kInputBlockSize, count)) {
    return HostError(failure, file_.host_path, where);
  }
  bytes_read_ += static_cast<int64_t>(count);
  // An ordinary file that gave less than asked, having given all the bytes
  // it had when opened, has none left: no read is needed to find that out.
  if (count == 0 || (count < kInputBlockSize && file_.file.is_regular() &&
                     bytes_read_ == file_.file.size_at_open())) {
    // A file that exactly fills its last block gets here only on one more read, which gives 0
    // bytes.
    last_block_ = true;
  }
  // The view points into block_, so the next read overwrites what it shows.
  block = {block_.get(), count};
  return {};
}

ChannelError InputChannel::GiveNextBlock(Where where) {
  std::string_view block;
  if (ChannelError error = ReadBlock(block, where)) return error;
  if (block.empty()) {
    lines_.GiveEnd();
  } else {
    lines_.Give(block);
  }
  return {};
}

// Takes no line, though it may read blocks; on an error at_end is left as it was.
ChannelError InputChannel::AtEnd(bool& at_end, Where where) {
  while (true) {
    switch (lines_.Look()) {
      case TextLines::Ahead::kLine:
        at_end = false;
        return {};
      case TextLines::Ahead::kNone:
        at_end = true;
        return {};
      case TextLines::Ahead::kMoreBytes:
        break;
    }
    if (ChannelError error = GiveNextBlock(where)) return error;
  }
}

ChannelError InputChannel::LineTooLong(int64_t line_number, Where where) const {
  ChannelNote note;
  note.kind = ChannelNote::Kind::kLineTooLong;
  note.host_path = file_.host_path;
  note.line_number = line_number;
  return ChannelError(kIllegalFunctionCall, where, std::move(note));
}

ChannelError InputChannel::ReadLine(Text& line, Where where) {
  try {
    while (true) {
      TextLines::Line taken;
      switch (lines_.Take(taken)) {
        case TextLines::Next::kLine:
          line.assign(taken.text);
          return {};
        case TextLines::Next::kEnd:
          return ChannelError(kInputPastEnd, where);
        case TextLines::Next::kTooLong:
          // The refused line is not among those taken: after 4 lines the note says 5.
          return LineTooLong(lines_.lines_taken() + 1, where);
        case TextLines::Next::kMoreBytes:
          break;
      }
      if (ChannelError error = GiveNextBlock(where)) return error;
    }
  } catch (const std::bad_alloc&) {
    return ChannelError(kOutOfStringSpace, where);
  }
}

}  // namespace modscout
