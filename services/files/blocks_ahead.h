// A large file's blocks read ahead, in order, on a helper thread: the very
// reads the program's thread would make, one after the other, each into a
// slot of a small ring, from which the program takes them in turn. The
// helper stops after the block that leaves no byte after it, or at the first
// read that fails, and sleeps while the ring is full.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "os/threads.h"

namespace modscout {

// Whether a read that gave `count` bytes of the `asked`, `total` in all so
// far, leaves no byte after it: none came, or an ordinary file gave less
// than asked, having given all the bytes it had when opened (no read is
// needed to find that out).
inline bool NoByteAfter(size_t count, size_t asked, int64_t total, bool regular,
                        int64_t size_at_open) {
  return count == 0 || (count < asked && regular && total == size_at_open);
}

class BlocksAhead {
 public:
  // Reads up to `size` bytes into `buffer`, `count` what came: 0, or the
  // host's errno.
  using Read = std::function<int(char* buffer, size_t size, size_t& count)>;

  // Blocks of `block_size` bytes, at most `slots` of them read and not yet
  // given back.
  BlocksAhead(size_t block_size, size_t slots)
      : block_size_(block_size), slots_(slots), refill_(slots / 2 > 0 ? slots / 2 : 1) {}
  // Stops the helper.
  ~BlocksAhead() { Stop(); }
  BlocksAhead(const BlocksAhead&) = delete;
  BlocksAhead& operator=(const BlocksAhead&) = delete;

  // Starts the helper on a file's reads from its start: whether it runs.
  // Nothing is started, and nothing read, when the host refuses the memory
  // of the ring or the thread. `regular` and `size_at_open` are the file's,
  // for the rule of NoByteAfter.
  bool Start(Read read, bool regular, int64_t size_at_open);
  bool running() const { return helper_.has_value(); }

  // The next block as its read gave it, waiting while the helper reads it:
  // 0, or the errno of that read. The block is valid until the next call or
  // Stop; the one before is given back. Called only while running, and not
  // after the block that leaves no byte after it or a failed read.
  int Take(std::string_view& block);

  // Stops the helper and waits for it to end (a read under way is finished,
  // none begun after), then frees the ring.
  void Stop();

 private:
  struct Slot {
    size_t count = 0;
    int error = 0;
  };
  // The helper's loop.
  void ReadInOrder();
  // Whether a helper that is to read block `next` has room enough to go on
  // after sleeping with the ring full.
  bool RoomMade(uint64_t next) const {
    return stop_.load() || next - given_back_.load() <= slots_ - refill_;
  }

  const size_t block_size_;
  const size_t slots_;
  // Once the ring is full, the helper sleeps until this many slots are free
  // again, so that it is not woken for every block taken.
  const size_t refill_;
  Read read_;
  bool regular_ = false;
  int64_t size_at_open_ = 0;
  std::unique_ptr<char[]> ring_;
  std::unique_ptr<Slot[]> slot_;
  std::optional<os::OwnStackThreads> helper_;

  // Counts of blocks: read by the helper (their slots written), given back
  // by the program (every one taken but the last), and taken (the
  // program's own). Each side only looks at the other's counts unless it
  // must sleep, and wakes the other only when it sleeps.
  std::atomic<uint64_t> blocks_read_{0};
  std::atomic<uint64_t> given_back_{0};
  uint64_t taken_ = 0;
  std::atomic<bool> stop_{false};
  // Set, under mutex_, by a side about to sleep on its condition.
  std::atomic<bool> helper_sleeps_{false};
  std::atomic<bool> program_sleeps_{false};
  std::mutex mutex_;
  std::condition_variable block_ready_;  // the program waits for a block
  std::condition_variable room_made_;    // the helper waits for room
};

}  // namespace modscout
