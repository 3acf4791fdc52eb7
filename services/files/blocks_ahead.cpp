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
  blocks_read_.store(0);
  given_back_.store(0);
  taken_ = 0;
  stop_.store(false);
  helper_sleeps_.store(false);
  program_sleeps_.store(false);
  helper_.emplace();
  helper_->Start(
      1, [this] { ReadInOrder(); }, kHelperStack);
  if (helper_->count() == 0) {
    Stop();
    return false;
  }
  return true;
}

// Each side stores its count before it looks whether the other sleeps, and
// a side about to sleep says so before it looks at the other's count once
// more: one of the two always sees the other (the atomics are sequentially
// consistent), and the mutex held around the flag and the wake-up makes
// sure the sleeper is waiting when it is woken.
void BlocksAhead::ReadInOrder() {
  int64_t total = 0;
  for (uint64_t next = 0;; ++next) {
    if (next - given_back_.load() == slots_) {
      std::unique_lock lock(mutex_);
      helper_sleeps_.store(true);
      room_made_.wait(lock, [&] { return RoomMade(next); });
      helper_sleeps_.store(false);
    }
    if (stop_.load()) return;
    const size_t at = static_cast<size_t>(next % slots_);
    size_t count = 0;
    const int error = read_(ring_.get() + at * block_size_, block_size_, count);
    total += static_cast<int64_t>(count);
    slot_[at] = {count, error};
    blocks_read_.store(next + 1);
    if (program_sleeps_.load()) {
      { const std::lock_guard lock(mutex_); }
      block_ready_.notify_one();
    }
    if (error != 0 || NoByteAfter(count, block_size_, total, regular_, size_at_open_)) return;
  }
}

int BlocksAhead::Take(std::string_view& block) {
  given_back_.store(taken_);
  if (helper_sleeps_.load() && RoomMade(blocks_read_.load())) {
    { const std::lock_guard lock(mutex_); }
    room_made_.notify_one();
  }
  if (blocks_read_.load() == taken_) {
    std::unique_lock lock(mutex_);
    program_sleeps_.store(true);
    block_ready_.wait(lock, [this] { return blocks_read_.load() > taken_; });
    program_sleeps_.store(false);
  }
  const size_t at = static_cast<size_t>(taken_ % slots_);
  ++taken_;
  block = {ring_.get() + at * block_size_, slot_[at].count};
  return slot_[at].error;
}

void BlocksAhead::Stop() {
  if (helper_) {
    stop_.store(true);
    { const std::lock_guard lock(mutex_); }
    room_made_.notify_one();
    helper_->JoinAll();
    helper_.reset();
  }
  read_ = nullptr;
  ring_.reset();
  slot_.reset();
}

}  // namespace modscout
