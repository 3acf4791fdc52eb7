// Lines by the reading rules: a CR ends a line and takes an LF right after
// it along; an LF is an ordinary character, and a CR right after one does
// not end the line; NUL is dropped; the end-of-file mark ends the file.
#include "services/input_channel.h"

#include <cstring>
#include <new>
#include <utility>

#include "services/error_numbers.h"
#include "services/system.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

constexpr size_t kInputBlockSize = 64 * 1024;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

}  // namespace

InputChannel::InputChannel(ChannelFile file)
    : file_(std::move(file)),
      block_(std::make_unique_for_overwrite<char[]>(kInputBlockSize)),
      block_size_(kInputBlockSize) {}

// What the reading thread worked out is taken as it is.
InputChannel::InputChannel(ChannelFile file, host::ReadAheadFile& read)
    : file_(std::move(file)),
      block_(std::move(read.bytes)),
      block_size_(read.capacity),
      block_read_ahead_(true),
      digest_(std::move(read.digest)),
      // The whole file, up to the end its reading found: nothing follows.
      last_block_(true) {
  line_starts_ = digest_.plain_lines.starts();
  own_lines_.bytes = block_.get();
  end_ = digest_.end;
  next_nul_ = digest_.first_nul;
}

InputChannel::~InputChannel() {
  *lines_ = LineCursor();
  if (block_read_ahead_) {
    host::ReadAhead::RecycleIfStarted(std::move(block_), block_size_, std::move(digest_));
  }
}

void InputChannel::Retire() {
  *lines_ = LineCursor();
  lines_ = &own_lines_;
}

void InputChannel::Reopen(ChannelFile file) {
  Retire();
  file_ = std::move(file);
  line_starts_ = nullptr;
  caught_up_ = nullptr;
  lines_delivered_ = 0;
  bytes_read_ = 0;
  block_offset_ = 0;
  position_ = 0;
  end_ = 0;
  next_nul_ = 0;
  last_line_ = kNoLine;
  last_block_ = false;
  at_end_ = false;
}

void InputChannel::KeepLinesIn(LineCursor& lines) {
  lines = *lines_;
  *lines_ = LineCursor();
  lines_ = &lines;
}

bool InputChannel::LastLine(std::string_view& line, int64_t& offset_after) const {
  // As CatchUp would leave them.
  size_t last_line = last_line_;
  size_t position = position_;
  if (lines_->next != caught_up_) {
    last_line = lines_->next[-1];
    position = lines_->next[0];
  }
  if (last_line == kNoLine) return false;
  line = std::string_view(block_.get() + last_line, position - 2 - last_line);
  offset_after = block_offset_ + static_cast<int64_t>(position);
  return true;
}

// Any line but a plain line in hand: by the reading rules, from the bytes
// of the block, reading more of the file where needed.
void InputChannel::ReadLineFromBytes(Text& line, Where where) {
  CatchUp();
  if (!HasByte(where)) RaiseError(kInputPastEnd, where);
  try {
    if (!TakePlainLine(line)) GatherLine(line, where);
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfStringSpace, where);
  }
  ++lines_delivered_;
}

// The block is used up: reads the next one. False when no byte comes, which
// sets the at-end flag.
bool InputChannel::NextBlock(Where where) {
  if (at_end_) return false;
  if (last_block_) {
    at_end_ = true;
    return false;
  }
  size_t end = 0;
  if (int error = file_.file.Read(block_.get(), block_size_, end)) {
    RaiseHostError(error, file_.host_path, where);
  }
  block_offset_ = bytes_read_;
  // An ordinary file that gave less than asked, having given all the bytes
  // it had when opened, has none left: no read is needed to find that out.
  bytes_read_ += static_cast<int64_t>(end);
  if (end > 0 && end < block_size_ && file_.file.is_regular() &&
      bytes_read_ == file_.file.size_at_open()) {
    last_block_ = true;
  }
  if (StartBlock(end)) last_block_ = true;
  if (end_ == 0) {
    at_end_ = true;
    return false;
  }
  return true;
}

// The block now holds `size` bytes from the file, to be delivered from the
// start. True when an end-of-file mark cut them short.
bool InputChannel::StartBlock(size_t size) {
  position_ = 0;
  last_line_ = kNoLine;
  end_ = EndBeforeMark(block_.get(), size);
  next_nul_ = NextNul(0);
  // Its plain lines are found once, as for a file read ahead, so that they
  // are taken inline too.
  *lines_ = LineCursor();
  caught_up_ = nullptr;
  digest_.plain_lines.Rebuild(block_.get(), end_);
  line_starts_ = digest_.plain_lines.starts();
  return end_ < size;
}

// Finds the run of indexed plain lines at the position. False when there is
// no index, or no plain line of it begins there.
bool InputChannel::FindRun() {
  if (line_starts_ == nullptr) return false;
  size_t first = 0;
  size_t last = 0;
  if (!digest_.plain_lines.RunFrom(position_, first, last) || first == last) return false;
  lines_->bytes = block_.get();
  lines_->limit = end_;
  lines_->next = line_starts_ + first;
  lines_->end = line_starts_ + last;
  caught_up_ = lines_->next;
  return true;
}

// The common line: wholly inside the block, no NUL in it, not ending in an
// LF, its CR followed by an LF in the block too. Taken in one step, from the
// index where the block has one; false when the line is not of that kind
// (nothing is taken then).
bool InputChannel::TakePlainLine(Text& line) {
  const char* block = block_.get();
  if (lines_->HasLine() || FindRun()) {
    const size_t begin = lines_->next[0];
    const size_t next = lines_->next[1];
    CopyLine(begin, next - 2 - begin, line);
    caught_up_ = ++lines_->next;
    last_line_ = begin;
    position_ = next;
    return true;
  }
  const size_t begin = position_;
  const void* found = std::memchr(block + begin, kCarriageReturn, end_ - begin);
  if (found == nullptr) return false;
  const char* cr = static_cast<const char*>(found);
  if (!EndsPlainly(block + begin, cr, block + next_nul_)) return false;
  const size_t size = static_cast<size_t>(cr - block) - begin;
  CopyLine(begin, size, line);
  last_line_ = begin;
  position_ = begin + size + 2;
  return true;
}

// The next line; the caller has made sure a byte is there. A CR ends the
// line unless the byte before it was an LF; LFs are ordinary characters.
void InputChannel::GatherLine(Text& line, Where where) {
  line.clear();
  last_line_ = kNoLine;
  bool after_line_feed = false;
  while (HasByte(where)) {
    const char* block = block_.get();
    const size_t begin = position_;
    const void* found = std::memchr(block + begin, kCarriageReturn, end_ - begin);
    const size_t run_end =
        found ? static_cast<size_t>(static_cast<const char*>(found) - block) : end_;
    AppendRun(begin, run_end, line);
    CheckLineLength(line, where);
    if (run_end > begin) after_line_feed = block[run_end - 1] == kLineFeed;
    if (found == nullptr) {
      position_ = end_;
      continue;
    }
    position_ = run_end + 1;
    if (after_line_feed) {
      line += kCarriageReturn;
      CheckLineLength(line, where);
      after_line_feed = false;
      continue;
    }
    if (HasByte(where) && block_[position_] == kLineFeed) ++position_;
    return;
  }
  // The file ended the line, not a CR.
  NoteIfLineFeedsAlone(line);
}

// Appends the block's bytes [begin, end) to the line, leaving out NULs.
void InputChannel::AppendRun(size_t begin, size_t end, Text& line) {
  const char* block = block_.get();
  while (next_nul_ < end) {
    line.append(block + begin, next_nul_ - begin);
    begin = next_nul_ + 1;
    next_nul_ = NextNul(begin);
  }
  line.append(block + begin, end - begin);
}

void InputChannel::CheckLineLength(const Text& line, Where where) const {
  if (line.size() >= static_cast<size_t>(kMaxTextLength)) {
    NoteIfLineFeedsAlone(line);
    NoteLineTooLong(ShownName(file_.host_path), lines_delivered_ + 1, kMaxTextLength);
    RaiseError(kIllegalFunctionCall, where);
  }
}

// A program file whose line holds a line feed that no carriage return ended
// was written with Linux line ends; the user is told after the run.
void InputChannel::NoteIfLineFeedsAlone(const Text& line) const {
  if (file_.path.ends_with(".PRG") && line.find(kLineFeed) != Text::npos) {
    NoteLineFeedFile(ShownName(file_.host_path));
  }
}

}  // namespace modscout
