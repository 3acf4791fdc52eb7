/*
 * Reads a file block by block into one buffer and hands the blocks out raw or feeds them to
 * lines_, which cuts them into lines. AtEnd and ReadLine ask lines_ first and fetch a block only
 * when it wants more bytes. Both ways advance the same file, so a block taken raw never reaches
 * the lines.
 */
#include "services/files/input_channel.h"

#include <new>
#include <utility>

#include "services/errors/error_numbers.h"

namespace modscout {

InputChannel::InputChannel(ChannelFile file)
    : file_(std::move(file)), block_(std::make_unique_for_overwrite<char[]>(kInputBlockSize)) {}

void InputChannel::Reopen(ChannelFile file) {
  file_ = std::move(file);
  lines_.Reset();
  bytes_read_ = 0;
  last_block_ = false;
}

std::string_view InputChannel::ReadBlock(Where where) {
  if (last_block_) return {};
  size_t count = 0;
  if (int error = file_.file.Read(block_.get(), kInputBlockSize, count)) {
    // The count and the end flag are still unchanged here, so a later call tries to read again.
    throw file_.Failed(Operation::kTransfer, error, where);
  }
  bytes_read_ += static_cast<int64_t>(count);
  // An ordinary file that gave less than asked, having given all the bytes
  // it had when opened, has none left: no read is needed to find that out.
  if (count == 0 || (count < kInputBlockSize && file_.file.is_regular() &&
                     bytes_read_ == file_.file.size_at_open())) {
    // A 10-byte file ends on its first read; one of exactly kInputBlockSize bytes needs a second,
    // giving 0.
    last_block_ = true;
  }
  return {block_.get(), count};
}

void InputChannel::GiveNextBlock(Where where) {
  const std::string_view block = ReadBlock(where);
  if (block.empty()) {
    lines_.GiveEnd();
  } else {
    lines_.Give(block);
  }
}

bool InputChannel::AtEnd(Where where) {
  while (true) {
    switch (lines_.Look()) {
      case TextLines::Ahead::kLine:
        return false;
      case TextLines::Ahead::kNone:
        return true;
      case TextLines::Ahead::kMoreBytes:
        break;
    }
    GiveNextBlock(where);
  }
}

RunError InputChannel::LineTooLong(int64_t line_number, Where where) const {
  return RunError(kIllegalFunctionCall, where,
                  LineTooLongNote(file_.ShownName(), line_number, kMaxTextLength));
}

void InputChannel::ReadLine(Text& line, Where where) {
  try {
    while (true) {
      TextLines::Line taken;
      switch (lines_.Take(taken)) {
        case TextLines::Next::kLine:
          line.assign(taken.text);
          return;
        case TextLines::Next::kEnd:
          throw RunError(kInputPastEnd, where);
        case TextLines::Next::kTooLong:
          throw LineTooLong(lines_.lines_taken() + 1, where);
        case TextLines::Next::kMoreBytes:
          break;
      }
      GiveNextBlock(where);
    }
  } catch (const std::bad_alloc&) {
    // Only memory failures are turned into this error; a RunError thrown above passes through
    // unchanged.
    throw RunError(kOutOfStringSpace, where);
  }
}

}  // namespace modscout
