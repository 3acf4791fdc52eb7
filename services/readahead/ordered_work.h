// Work on a list of files done ahead of the program on worker threads. The
// program goes through the files in order on its own thread; for each, a
// pure function of the file's whole bytes may already have run. The program
// takes the results strictly in order and uses one only when the file it
// opens itself in that file's turn has the identity returned with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "os/threads.h"
#include "services/files/file_read_ahead.h"
#include "services/readahead/work_product.h"

namespace modscout {

class OrderedWork {
 public:
  // The coarsest step of the file times the host keeps: 2 seconds on FAT
  // file systems (modification times in even seconds); the others keep
  // them to a second or finer, set from a clock that moves in ticks of a
  // few milliseconds.
  static constexpr int64_t kFileTimeStep = 2'000'000'000;

  struct Bounds {
    // Files added and not yet taken, at most: adding beyond it is the
    // caller's error (Room() tells how many more may come).
    size_t files_ahead = 64;
    // The bytes of products not yet taken plus the bytes of files being read
    // or worked on, at most. A file is begun only while the bytes held are
    // below this, and always when nothing is held, so one file larger than
    // the room left is still done; they may overshoot by one file.
    size_t bytes_ahead = 4u << 20;
    // A larger file is not read.
    size_t largest_file = 1u << 20;
    // No worker begins the oldest file not yet taken while it is the
    // oldest: the program does it itself when it comes, rather than wait
    // for a worker that only just began it.
    bool leave_oldest = false;
    // A file is read only when its modification time lies more than this
    // before the moment its read begins. A write sets the file's times as
    // it begins and may still be copying while the file is read; the
    // times its later writes set differ only once the host's clock has
    // moved on by the file system's time step, so a file written within
    // that step before its read may change unseen.
    int64_t settled_ns = kFileTimeStep;
  };

  // Starts `threads` workers (fewer when the host refuses more, memory or
  // threads; 0: nothing is ever made and Take always gives nullptr at
  // once). Workers begin the files strictly in the order added, the oldest
  // not begun first.
  OrderedWork(size_t threads, FileWork work, Bounds bounds);
  // Stops the workers and waits for them; a file being read or worked on is
  // finished first. Products not taken are freed.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The calls below are made on one thread (the program's) only.

  // Adds a file at the end of the order; an empty path holds a place with
  // nothing to read.
  void Add(std::string host_path);
  // Adds the files of `host_paths` in their order, as Add does, with one
  // wake-up of the workers for them all; `host_paths` is left empty.
  void Add(std::vector<std::string>& host_paths);
  // How many more files may be added now: files_ahead - Waiting().
  size_t Room() const;
  // Files added and not yet taken.
  size_t Waiting() const;
  // Takes the oldest file added (precondition: Waiting() > 0). Gives what
  // was made of it, with `identity` the file's identity as read (the same
  // before and after the reading), or nullptr, `identity` then empty, when
  // nothing was made: an empty path, a missing file, one not ordinary (a
  // FIFO, device or directory is never opened), larger than largest_file,
  // modified too recently (see settled_ns), unreadable, changed or grown
  // while read, no memory for its bytes, the work gave nullptr or threw
  // std::bad_alloc, or no worker had begun it yet (it is then never begun:
  // the program does it itself). A file being read or worked on is waited
  // for, asleep. The product is the caller's to free; the file it was made
  // from is closed. While a worker is at it, the taker does the
  // next file nobody has begun itself.
  std::unique_ptr<WorkProduct> Take(os::FileIdentity& identity);
  // The same, with the file a product was made from given in `read` still
  // open, its position at the start, with its path and identity as read;
  // without a product, `read` holds no open file and an empty identity.
  std::unique_ptr<WorkProduct> Take(FileReadAhead& read);

 private:
  enum class Stage { kWaiting, kBusy, kDone };
  struct Entry {
    std::string host_path;
    Stage stage = Stage::kWaiting;
    std::unique_ptr<WorkProduct> product;
    size_t product_bytes = 0;  // as counted in held_
    os::FileIdentity identity;
    os::File file;  // the file the product was made from, kept open
  };

  // A buffer for the bytes of the files read, kept from file to file.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
  };

  void Work();
  // Begins the next file, reads it, works on it and keeps what was made;
  // under the lock, which it lets go meanwhile.
  void DoNext(std::unique_lock<std::mutex>& lock, Buffer& buffer);
  // The index of the file a worker would begin next; under the lock.
  size_t FirstToBegin() const;
  // Whether a worker may begin the next file now; under the lock.
  bool CanBegin() const;
  // Whether the bytes held leave room to begin a file.
  bool HasRoomFor(size_t held) const;
  // Lets go of the lock, then wakes one idle worker when there was a file it
  // may begin. A worker that begins a file wakes the next in turn, so that
  // one wake-up from the program sets as many going as there are files to
  // begin.
  void WakeOneIfUseful(std::unique_lock<std::mutex>& lock);

  const FileWork work_;
  const Bounds bounds_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // idle workers wait here for a file and room
  std::condition_variable done_;  // Take waits here for a file being worked on
  // In the order added, from the oldest not taken. Only the program's thread
  // adds and removes entries; a worker keeps a reference to the one it works
  // on, which stays valid since a busy entry is never removed.
  std::deque<Entry> entries_;
  size_t next_ = 0;  // index in entries_ of the oldest file not begun
  // Product bytes not taken plus bytes kept for files being read; changed
  // under the lock, except when a worker sets its file's count right.
  std::atomic<size_t> held_{0};
  size_t idle_ = 0;  // workers waiting on wake_
  bool taker_waiting_ = false;
  bool stopping_ = false;
  Buffer taker_buffer_;  // for the files the taker does while it waits
  os::OwnStackThreads threads_;
};

}  // namespace modscout
