#include "services/files/blocks_ahead.h"

#include <new>
#include <utility>

namespace modscout {
namespace {

// The helper's frames are few: a read call and a wait.
constexpr size_t kHelperStack = 128 * 1024;

}  // namespace

bool BlocksAhead::Start(Read read, bool regular, int64_t size_at_open) {
  Stop();
  try {
    ring_ = std::make_unique_for_overwrite<char[]>(block_size_ * slots_);
    slot_ = std::make_unique<Slot[]>(slots_);
  } catch (const std::bad_alloc&) {
    ring_.reset();
    slot_.reset();
    return false;
  }
  read_ = std::move(read);
  regular_ = regular;
  size_at_open_ = size_at_open;
  blocks_read_ = taken_ = given_back_ = 0;
  stop_ = false;
  helper_waits_ = false;
  helper_.emplace();
  helper_->Start(
      1, [this] { ReadInOrder(); }, kHelperStack);
  if (helper_->count() == 0) {
    Stop();
    return false;
  }
  return true;
}

void BlocksAhead::ReadInOrder() {
  int64_t total = 0;
  for (uint64_t next = 0;; ++next) {
    {
      std::unique_lock lock(mutex_);
      if (next - given_back_ == slots_) {
        helper_waits_ = true;
        room_made_.wait(lock, [this] { return RoomMade(); });
        helper_waits_ = false;
      }
      if (stop_) return;
    }
    const size_t at = static_cast<size_t>(next % slots_);
    size_t count = 0;
    const int error = read_(ring_.get() + at * block_size_, block_size_, count);
    total += static_cast<int64_t>(count);
    const bool last = error != 0 || NoByteAfter(count, block_size_, total, regular_, size_at_open_);
    {
      const std::lock_guard lock(mutex_);
      slot_[at] = {count, error};
      blocks_read_ = next + 1;
    }
    block_ready_.notify_one();
    if (last) return;
  }
}

int BlocksAhead::Take(std::string_view& block) {
  bool wake_helper = false;
  size_t at = 0;
  Slot slot;
  {
    std::unique_lock lock(mutex_);
    given_back_ = taken_;
    wake_helper = helper_waits_ && RoomMade();
    if (wake_helper) helper_waits_ = false;
    if (blocks_read_ == taken_) {
      if (wake_helper) room_made_.notify_one();
      wake_helper = false;
      block_ready_.wait(lock, [&] { return blocks_read_ > taken_; });
    }
    at = static_cast<size_t>(taken_ % slots_);
    slot = slot_[at];
    ++taken_;
  }
  if (wake_helper) room_made_.notify_one();
  block = {ring_.get() + at * block_size_, slot.count};
  return slot.error;
}

void BlocksAhead::Stop() {
  if (helper_) {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_made_.notify_one();
    helper_->JoinAll();
    helper_.reset();
  }
  read_ = nullptr;
  ring_.reset();
  slot_.reset();
}

}  // namespace modscout
