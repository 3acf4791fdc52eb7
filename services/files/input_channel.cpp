#include "services/files/input_channel.h"

#include <new>
#include <utility>

#include "os/threads.h"
#include "services/errors/error_numbers.h"

namespace modscout {

InputChannel::InputChannel(ChannelFile file)
    : file_(std::move(file)), block_(std::make_unique_for_overwrite<char[]>(kInputBlockSize)) {}

void InputChannel::Reopen(ChannelFile file) {
  ahead_.Stop();
  file_ = std::move(file);
  lines_.Reset();
  bytes_read_ = 0;
  last_block_ = false;
  may_read_ahead_ = true;
  ahead_decided_ = false;
  read_ahead_from_ = kReadAheadFrom;
  read_ = nullptr;
}

int InputChannel::Close() {
  ahead_.Stop();
  return file_.file.Close();
}

void InputChannel::StartReadingAhead() {
  ahead_decided_ = true;
  const os::File& file = file_.file;
  if (!may_read_ahead_ || !file.is_regular() || file.size_at_open() < read_ahead_from_) return;
  // On one processor the helper would only take turns with the program.
  if (os::UsableProcessors() < 2) return;
  // Refused memory or a thread, the file is read in turn.
  (void)ahead_.Start(
      [this](char* buffer, size_t size, size_t& count) { return Read(buffer, size, count); },
      file.is_regular(), file.size_at_open());
}

std::string_view InputChannel::ReadBlock(Where where) {
  if (last_block_) return {};
  if (!ahead_decided_) StartReadingAhead();
  std::string_view block;
  int error = 0;
  if (ahead_.running()) {
    error = ahead_.Take(block);
    // The helper has stopped at the failed read: any read after it is made
    // in turn, as it would have been without the helper.
    if (error != 0) ahead_.Stop();
  } else {
    size_t count = 0;
    error = Read(block_.get(), kInputBlockSize, count);
    block = {block_.get(), count};
  }
  if (error != 0) throw file_.Failed(Operation::kTransfer, error, where);
  bytes_read_ += static_cast<int64_t>(block.size());
  if (NoByteAfter(block.size(), kInputBlockSize, bytes_read_, file_.file.is_regular(),
                  file_.file.size_at_open())) {
    last_block_ = true;
  }
  return block;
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
    throw RunError(kOutOfStringSpace, where);
  }
}

}  // namespace modscout
