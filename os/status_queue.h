// The entries of one host directory looked up ahead of their turn: names go
// into a queue, helper threads look them up as they come, and the caller
// takes each one's status in the order the names were queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/directory.h"
#include "os/threads.h"

namespace modscout::os {

class StatusQueue {
 public:
  // The helpers a queue has when not told: one for each processor this
  // process may use besides the caller's, at most seven.
  static size_t HelpersHere();

  // Looks up names in `host_directory`, on up to `most_helpers` threads
  // besides the caller's (none until a few hundred names wait at once).
  explicit StatusQueue(const std::string& host_directory, size_t most_helpers = HelpersHere());
  // Stops the helpers; what is not taken is dropped.
  ~StatusQueue();
  StatusQueue(const StatusQueue&) = delete;
  StatusQueue& operator=(const StatusQueue&) = delete;

  // As many names are queued as have not been taken.
  bool Full() const { return added_ - taken_ == kCapacity; }
  bool Empty() const { return added_ == taken_; }
  // Queues a host name of the directory; only when not Full.
  void Add(std::string_view name);
  // The status of the name queued first and not yet taken, as StatusOf
  // gives it, or where that is none, StatusOfEntry (a dangling link); none
  // when missing. It waits for a helper's lookup, or makes one itself when
  // the helpers are all busy. Only when not Empty.
  std::optional<EntryStatus> Take();

 private:
  static constexpr size_t kCapacity = 1024;
  // Names handed to the helpers at once, and how many queued at once start
  // them: below that a thread costs more than it saves.
  static constexpr size_t kHandOver = 32;
  static constexpr size_t kHelpersFrom = 256;

  struct Slot {
    std::string name;
    std::optional<EntryStatus> status;
    std::atomic<int> done{0};
  };

  void HandOver();
  void StartHelpers();
  void Help();
  // The next name queued and handed over that nobody looks up yet; false
  // when there is none.
  bool Claim(size_t& index);
  void LookUp(size_t index);
  Slot& SlotOf(size_t index) { return slots_[index % kCapacity]; }

  std::string directory_;  // ends with '/'; the names' prefix without `descriptor_`
  int descriptor_ = -1;    // the directory's, -1 when the host gave none
  size_t most_helpers_;
  std::unique_ptr<Slot[]> slots_;
  // Counts of names: queued and taken (the caller's alone), handed over to
  // the helpers, and claimed for a lookup.
  size_t added_ = 0;
  size_t taken_ = 0;
  std::atomic<size_t> handed_over_{0};
  std::atomic<size_t> claimed_{0};
  // Idle helpers sleep on helpers_wake_ until names are handed over or the
  // queue stops; the caller on taker_wake_ until its entry is looked up.
  std::mutex mutex_;
  std::condition_variable helpers_wake_;
  std::condition_variable taker_wake_;
  std::atomic<bool> taker_waits_{false};
  std::atomic<bool> stopping_{false};
  bool helpers_started_ = false;
  OwnStackThreads helpers_;
};

}  // namespace modscout::os
