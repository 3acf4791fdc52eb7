#include "services/output_channel.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "services/error_numbers.h"

namespace modscout {

OutputChannel::OutputChannel(ChannelFile file) {
  pending_.reserve(4 * kTransferBlockSize);
  Reopen(std::move(file));
}

// Every member but the storage of pending_ and due_ starts as new here.
void OutputChannel::Reopen(ChannelFile file) {
  file_ = std::move(file);
  pending_.clear();
  passed_ = 0;
  taken_ = 0;
  block_fill_ = 0;
  due_.clear();
  // Only an ordinary file can be cut to length (a FIFO cannot).
  old_size_ = file_.file.is_regular() ? file_.file.size_at_open() : 0;
  eager_ = false;
  held_pass_ = false;
  failed_where_ = Where();
  failed_held_ = false;
  pass_reason_ = 0;
}

// Each call's bytes are taken as its own write, passes due carried out
// after it as they would be.
int OutputChannel::PutCalls(std::string_view bytes, const WriteCall* calls, size_t count) {
  if (count == 0) return PassIfMany();
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (int error = Put(bytes.data() + start, calls[i].end - start, calls[i].where)) return error;
    start = calls[i].end;
  }
  return 0;
}

void OutputChannel::TakeAcross(size_t size, Where where) {
  for (size_t left = size; left > 0;) {
    if (block_fill_ == kTransferBlockSize) {
      due_.push_back({taken_, where});
      block_fill_ = 0;
    }
    const size_t count = std::min(left, kTransferBlockSize - block_fill_);
    block_fill_ += count;
    taken_ += static_cast<int64_t>(count);
    left -= count;
  }
}

int OutputChannel::PassDue() { return due_.empty() ? 0 : PassUpTo(due_.back().end); }

int OutputChannel::PassHeld(Where where) {
  const int64_t held_from = due_.empty() ? passed_ : due_.back().end;
  held_pass_ = taken_ > held_from;
  if (held_pass_) due_.push_back({taken_, where});
  block_fill_ = 0;
  if (due_.empty()) {
    // Nothing to write: the old contents go all the same.
    const int error = CutOldContents();
    if (error != 0) {
      failed_where_ = where;
      failed_held_ = true;
      pass_reason_ = host::LastHostError();
    }
    return error;
  }
  const int error = PassUpTo(taken_);
  held_pass_ = false;
  return error;
}

// One host write takes as many blocks as the disk takes. A write that stops
// short inside a block found the disk full there; one that stops at a
// block's start is followed by a write of the next block, as the pass of
// that block would have been made. The old contents are then cut away
// behind the bytes passed, as after the first pass (without making file
// systems that guard a replacement flush the file at its close).
int OutputChannel::PassUpTo(int64_t end) {
  const int64_t start = passed_;
  size_t pass = 0;  // the first pass not yet written whole
  while (passed_ < end) {
    size_t written = 0;
    const int error = file_.file.Write(pending_.data() + (passed_ - start),
                                       static_cast<size_t>(end - passed_), written);
    passed_ += static_cast<int64_t>(written);
    while (pass < due_.size() && due_[pass].end <= passed_) ++pass;
    if (error != 0) return Failed(error, host::LastHostError(), pass, start);
    if (passed_ == end) break;
    const int64_t block_start = pass == 0 ? start : due_[pass - 1].end;
    // A write that took fewer bytes without an error found the disk full.
    if (written == 0 || passed_ != block_start) return Failed(kDiskFull, ENOSPC, pass, start);
  }
  const Where first = due_.front().where;
  const size_t due_count = due_.size();
  pending_.erase(0, static_cast<size_t>(end - start));
  due_.erase(due_.begin(),
             std::find_if(due_.begin(), due_.end(), [end](const Pass& p) { return p.end > end; }));
  const int error = CutOldContents();
  if (error != 0) {
    // The cut was made after the first of these passes.
    failed_where_ = first;
    failed_held_ = held_pass_ && due_count == 1;
    pass_reason_ = host::LastHostError();
  }
  return error;
}

// The pass `pass_index` failed: the channel is left as the block-by-block
// passes would have left it, that block still held and nothing written
// after it taken, the file holding exactly the bytes passed.
int OutputChannel::Failed(int error, int reason, size_t pass_index, int64_t start) {
  const Pass failed = due_[pass_index];
  failed_where_ = failed.where;
  failed_held_ = held_pass_ && pass_index + 1 == due_.size();
  pass_reason_ = reason;
  CutOldContents();
  const int64_t block_start = pass_index == 0 ? start : due_[pass_index - 1].end;
  pending_.erase(static_cast<size_t>(failed.end - start));
  pending_.erase(0, static_cast<size_t>(block_start - start));
  passed_ = std::max(passed_, block_start);
  taken_ = failed.end;
  block_fill_ = static_cast<size_t>(failed.end - block_start);
  due_.clear();
  return error;
}

// Cuts away whatever of the old contents lies beyond the bytes passed, so
// that the file holds exactly the bytes written on the channel. Returns 0 or
// the error number.
int OutputChannel::CutOldContents() {
  if (old_size_ > passed_) {
    if (int error = file_.file.CutTo(passed_)) return error;
  }
  old_size_ = 0;
  return 0;
}

}  // namespace modscout
