// The lookups run on the program's own small-stack threads, started once for
// the whole queue: the caller queues names far ahead of the one it takes,
// so the helpers rarely wait, and the caller looks names up itself rather
// than wait when every name handed over is taken by a helper. Whoever waits
// sleeps on a condition variable.
#include "os/status_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace modscout::os {
namespace {

// A lookup's frames are small; the stack is what the host needs besides.
constexpr size_t kHelperStack = 64 << 10;
constexpr size_t kMostHelpers = 7;
}  // namespace

size_t StatusQueue::HelpersHere() { return std::min(UsableProcessors() - 1, kMostHelpers); }

StatusQueue::StatusQueue(const std::string& host_directory, size_t most_helpers)
    : directory_(host_directory),
      most_helpers_(most_helpers),
      slots_(std::make_unique<Slot[]>(kCapacity)) {
  if (directory_.empty() || directory_.back() != '/') directory_ += '/';
  // Without the directory's descriptor (none left, say) the names are
  // looked up by their paths, with the same answers.
  descriptor_ = ::open(host_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

StatusQueue::~StatusQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  helpers_wake_.notify_all();
  helpers_.JoinAll();
  if (descriptor_ >= 0) ::close(descriptor_);
}

void StatusQueue::Add(std::string_view name) {
  Slot& slot = SlotOf(added_);
  slot.name.assign(name);
  slot.status.reset();
  slot.done.store(0, std::memory_order_relaxed);
  ++added_;
  if (added_ - handed_over_.load(std::memory_order_relaxed) >= kHandOver) HandOver();
}

std::optional<EntryStatus> StatusQueue::Take() {
  const size_t index = taken_;
  if (handed_over_.load(std::memory_order_relaxed) <= index) HandOver();
  Slot& slot = SlotOf(index);
  // Asleep when there is nothing the caller could look up itself meanwhile.
  while (slot.done.load(std::memory_order_acquire) == 0) {
    size_t other;
    if (Claim(other)) {
      LookUp(other);
      continue;
    }
    // The helper that ends the lookup sees taker_waits_, or this thread
    // sees its entry done (both sequentially consistent).
    std::unique_lock lock(mutex_);
    taker_waits_.store(true);
    taker_wake_.wait(lock, [&] { return slot.done.load() != 0; });
    taker_waits_.store(false);
  }
  ++taken_;
  return std::move(slot.status);
}

void StatusQueue::HandOver() {
  handed_over_.store(added_, std::memory_order_release);
  if (helpers_.count() == 0) {
    if (added_ - taken_ >= kHelpersFrom && most_helpers_ > 0 && !helpers_started_) StartHelpers();
    return;
  }
  {
    // An idle helper checks for work under the lock: it is either asleep
    // now or sees the names handed over.
    std::lock_guard lock(mutex_);
  }
  helpers_wake_.notify_all();
}

void StatusQueue::StartHelpers() {
  helpers_started_ = true;
  helpers_.Start(
      most_helpers_, [this] { Help(); }, kHelperStack);
}

void StatusQueue::Help() {
  while (!stopping_.load()) {
    size_t index;
    if (Claim(index)) {
      LookUp(index);
      continue;
    }
    std::unique_lock lock(mutex_);
    helpers_wake_.wait(lock, [&] {
      return stopping_.load() || claimed_.load(std::memory_order_relaxed) <
                                     handed_over_.load(std::memory_order_acquire);
    });
  }
}

bool StatusQueue::Claim(size_t& index) {
  size_t next = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    if (next >= handed_over_.load(std::memory_order_acquire)) return false;
    if (claimed_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
      index = next;
      return true;
    }
  }
}

void StatusQueue::LookUp(size_t index) {
  Slot& slot = SlotOf(index);
  if (descriptor_ >= 0) {
    slot.status = StatusOrEntryAt(descriptor_, slot.name.c_str());
  } else {
    slot.status = StatusOrEntryAt(AT_FDCWD, (directory_ + slot.name).c_str());
  }
  slot.done.store(1);
  if (taker_waits_.load()) {
    { std::lock_guard lock(mutex_); }
    taker_wake_.notify_one();
  }
}

}  // namespace modscout::os
