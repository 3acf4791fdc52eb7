// Read-ahead threads: each takes the first file nobody reads yet, opens it
// and reads it whole, as long as the bytes held stay within bounds. Threads
// are woken only when there is work for them or the program waits for them.
#include "services/file_read_ahead.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "os/threads.h"
#include "services/run_context.h"

namespace modscout::host {
namespace {

enum class Stage { kWaiting, kReading, kRead, kNotRead };

struct Entry {
  std::string host_path;
  Stage stage = Stage::kWaiting;
  bool dropped = false;  // passed over or forgotten while being read
  ReadAheadFile read;
  FileIdentity identity;
};

// Buffers are made in steps of this size, so that they fit many files.
constexpr size_t kBufferStep = 4 * 1024;

// What a buffer of `capacity` bytes and a digest count against the bytes
// held, read or spare.
size_t HeldBytes(size_t capacity, const BlockDigest& digest) {
  return capacity + digest.ByteSize();
}

// A buffer, and the digest storage that went with it last.
struct Buffer {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  BlockDigest digest;

  size_t ByteSize() const { return HeldBytes(capacity, digest); }
};

// Reads an open file whole into `buffer`. False when it fails or the file
// holds more than the size it had (it grew, or changed). A short read that
// brings the bytes up to that size is the end of an ordinary file.
bool ReadInto(HostFile& file, const Buffer& buffer, size_t size, size_t& total) {
  total = 0;
  while (true) {
    const size_t asked = buffer.capacity - total;
    size_t count = 0;
    if (file.Read(buffer.bytes.get() + total, asked, count) != 0) return false;
    if (count == 0) return total == size;
    total += count;
    if (total > size) return false;
    if (total == size && count < asked) return true;
  }
}

size_t HeldBytes(const ReadAheadFile& read) { return HeldBytes(read.capacity, read.digest); }

}  // namespace

struct ReadAhead::State {
  std::mutex mutex;
  std::condition_variable work;  // threads wait here for files to read
  std::condition_variable done;  // Take waits here for a file being read
  // In the order of Add. Entries are added and removed by the program's
  // thread alone, always under the lock, so that thread may read them
  // without it.
  std::deque<std::shared_ptr<Entry>> entries;
  // The entries before this place are no longer waiting: files are taken up
  // for reading in their order, so none is looked at twice.
  size_t started = 0;
  std::vector<Buffer> spare;
  // Given back by the program's thread and not yet spare: they become spare
  // the next time that thread takes the lock, so that a buffer given back
  // costs no lock of its own.
  std::vector<Buffer> returned;
  size_t spare_bytes = 0;
  size_t held_bytes = 0;  // of files read, and reserved for those being read
  size_t files_read = 0;
  size_t bytes_read = 0;
  bool taker_waiting = false;
  int idle_threads = 0;
  bool stopping = false;
  std::vector<std::thread> threads;

  // The first entry waiting to be read, while there is room.
  std::shared_ptr<Entry> NextToRead() {
    if (held_bytes >= kHeldBytes) return nullptr;
    while (started < entries.size() && entries[started]->stage != Stage::kWaiting) ++started;
    return started < entries.size() ? entries[started] : nullptr;
  }

  // Entry `index` is no longer in the line.
  void Removed(size_t index) {
    if (index < started) --started;
  }

  // An entry no longer wanted: a file being read is not kept, the bytes of
  // one read no longer count, and its buffer is kept for reuse.
  void Drop(Entry& entry) {
    if (entry.stage == Stage::kReading) entry.dropped = true;
    if (entry.stage == Stage::kRead) {
      held_bytes -= HeldBytes(entry.read);
      KeepSpare({std::move(entry.read.bytes), entry.read.capacity, std::move(entry.read.digest)});
    }
  }

  // The buffers given back become spare; under the lock.
  void KeepReturned() {
    for (Buffer& buffer : returned) KeepSpare(std::move(buffer));
    returned.clear();
  }

  // Keeps a buffer for reuse while the spare ones stay within bounds.
  void KeepSpare(Buffer buffer) {
    if (!buffer.bytes || spare_bytes + buffer.ByteSize() > kHeldBytes) return;
    spare_bytes += buffer.ByteSize();
    spare.push_back(std::move(buffer));
  }

  // The spare buffer kept last, or none.
  Buffer TakeLastSpare() {
    if (spare.empty()) return {};
    Buffer buffer = std::move(spare.back());
    spare.pop_back();
    spare_bytes -= buffer.ByteSize();
    return buffer;
  }

  // A buffer of at least `room` bytes, spare if one is large enough.
  Buffer TakeBuffer(size_t room) {
    for (auto it = spare.begin(); it != spare.end(); ++it) {
      if (it->capacity >= room) {
        Buffer buffer = std::move(*it);
        spare.erase(it);
        spare_bytes -= buffer.ByteSize();
        return buffer;
      }
    }
    return {};
  }
};

ReadAhead::ReadAhead(int threads) : state_(std::make_unique<State>()) {
  // Fewer threads, or none, leave more files to be read in their turn.
  os::StartThreads(
      threads > 0 ? static_cast<size_t>(threads) : 0, [this] { Work(); }, state_->threads);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (std::thread& thread : state_->threads) thread.join();
}

ReadAhead* ReadAhead::IfStarted() {
  RunContext* run = InstalledRun();
  return run != nullptr ? run->read_ahead_if_started() : nullptr;
}

void ReadAhead::ForgetIfStarted(const std::string& host_path) {
  if (ReadAhead* read_ahead = IfStarted()) read_ahead->Forget(host_path);
}

void ReadAhead::RecycleIfStarted(std::unique_ptr<char[]> bytes, size_t capacity,
                                 BlockDigest digest) {
  if (ReadAhead* read_ahead = IfStarted()) {
    read_ahead->Recycle(std::move(bytes), capacity, std::move(digest));
  }
}

void ReadAhead::Add(std::vector<std::string> host_paths) {
  if (state_->threads.empty() || host_paths.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->KeepReturned();
    for (std::string& host_path : host_paths) {
      auto entry = std::make_shared<Entry>();
      entry->host_path = std::move(host_path);
      state_->entries.push_back(std::move(entry));
    }
    wake = state_->idle_threads > 0 && state_->held_bytes < kHeldBytes;
  }
  if (wake) state_->work.notify_all();
}

bool ReadAhead::Worthwhile() const {
  std::lock_guard lock(state_->mutex);
  return state_->files_read < kFilesJudged ||
         state_->bytes_read >= kWorthwhileAverage * state_->files_read;
}

size_t ReadAhead::Waiting() const { return state_->entries.size(); }

size_t ReadAhead::FilesRead() const {
  std::lock_guard lock(state_->mutex);
  return state_->files_read;
}

void ReadAhead::Work() {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  while (true) {
    std::shared_ptr<Entry> next;
    ++state.idle_threads;
    state.work.wait(lock, [&] { return state.stopping || (next = state.NextToRead()) != nullptr; });
    --state.idle_threads;
    if (state.stopping) return;
    next->stage = Stage::kReading;
    // The spare buffer given back last goes along: files read one after the
    // other are mostly of a size, so it fits without another lock.
    Buffer buffer = state.TakeLastSpare();
    state.held_bytes += buffer.capacity;
    lock.unlock();

    ReadAheadFile read;
    FileIdentity before;
    FileIdentity after;
    // Only an ordinary file is read: nothing here may wait for another
    // program, and a FIFO is not even opened, since its opening and closing
    // would take what a writer gives it from the program's own reading.
    bool whole = IdentifyPath(next->host_path, before) && S_ISREG(before.mode) &&
                 read.file.OpenForReading(next->host_path, /*ordinary_only=*/true) == 0 &&
                 read.file.is_regular() && read.file.Identify(before) && before.size >= 0 &&
                 static_cast<size_t>(before.size) <= kLargestFile;
    if (whole) {
      // One byte more than the size, so that a file grown since shows.
      const size_t room = static_cast<size_t>(before.size) + 1;
      if (buffer.capacity < room) {
        lock.lock();
        state.held_bytes -= buffer.capacity;
        state.KeepSpare(std::move(buffer));
        buffer = state.TakeBuffer(room);
        if (!buffer.bytes) buffer.capacity = (room + kBufferStep - 1) / kBufferStep * kBufferStep;
        state.held_bytes += buffer.capacity;
        lock.unlock();
      }
      if (!buffer.bytes) buffer.bytes.reset(new (std::nothrow) char[buffer.capacity]);
      whole = buffer.bytes &&
              ReadInto(read.file, buffer, static_cast<size_t>(before.size), read.size) &&
              read.file.Identify(after) && after == before;
      if (whole) {
        try {
          buffer.digest.Redo(buffer.bytes.get(), read.size);
        } catch (const std::bad_alloc&) {
          whole = false;
        }
      }
    }

    lock.lock();
    if (whole && !next->dropped) {
      read.bytes = std::move(buffer.bytes);
      read.capacity = buffer.capacity;
      read.digest = std::move(buffer.digest);
      next->read = std::move(read);
      next->identity = after;
      next->stage = Stage::kRead;
      ++state.files_read;
      state.bytes_read += next->read.size;
      state.held_bytes += next->read.digest.ByteSize();
    } else {
      next->stage = Stage::kNotRead;
      state.held_bytes -= buffer.capacity;
      state.KeepSpare(std::move(buffer));
    }
    if (state.taker_waiting) state.done.notify_one();
    if (read.file.is_open()) {
      lock.unlock();
      read.file.Close();  // a file not kept is closed outside the lock
      lock.lock();
    }
  }
}

std::optional<ReadAheadFile> ReadAhead::Take(const std::string& host_path) {
  State& state = *state_;
  std::vector<std::shared_ptr<Entry>> passed;
  std::shared_ptr<Entry> entry;
  bool wake = false;
  // The file is looked for before the lock is taken.
  const auto found =
      std::find_if(state.entries.begin(), state.entries.end(),
                   [&](const auto& candidate) { return candidate->host_path == host_path; });
  if (found == state.entries.end()) return std::nullopt;
  {
    std::unique_lock lock(state.mutex);
    state.KeepReturned();
    // Files before it will not be asked for in their turn.
    passed.assign(state.entries.begin(), found);
    state.entries.erase(state.entries.begin(), found);
    for (const auto& other : passed) {
      state.Drop(*other);
      state.Removed(0);
    }
    // It is first in line now: a thread takes it up if none has yet.
    entry = state.entries.front();
    if (entry->stage == Stage::kWaiting || entry->stage == Stage::kReading) {
      state.taker_waiting = true;
      if (entry->stage == Stage::kWaiting && state.idle_threads > 0) state.work.notify_one();
      state.done.wait(
          lock, [&] { return entry->stage != Stage::kWaiting && entry->stage != Stage::kReading; });
      state.taker_waiting = false;
    }
    state.entries.pop_front();
    state.Removed(0);
    if (entry->stage == Stage::kRead) state.held_bytes -= HeldBytes(entry->read);
    // Idle threads are woken once half the room is free again, not for
    // every file taken.
    wake = state.idle_threads > 0 && state.held_bytes <= kHeldBytes / 2 && state.NextToRead();
  }
  if (wake) state.work.notify_one();
  passed.clear();  // files passed over are closed outside the lock
  if (entry->stage != Stage::kRead) return std::nullopt;

  FileIdentity now;
  if (!IdentifyPath(host_path, now) || !(now == entry->identity)) {
    Recycle(std::move(entry->read.bytes), entry->read.capacity, std::move(entry->read.digest));
    return std::nullopt;
  }
  return std::move(entry->read);
}

void ReadAhead::Forget(const std::string& host_path) {
  State& state = *state_;
  // Most files the program changes were never added: that is found out
  // without the lock.
  if (std::none_of(state.entries.begin(), state.entries.end(),
                   [&](const auto& entry) { return entry->host_path == host_path; })) {
    return;
  }
  std::vector<std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard lock(state.mutex);
    for (auto it = state.entries.begin(); it != state.entries.end();) {
      if ((*it)->host_path != host_path) {
        ++it;
        continue;
      }
      state.Drop(**it);
      dropped.push_back(*it);
      state.Removed(static_cast<size_t>(it - state.entries.begin()));
      it = state.entries.erase(it);
    }
  }
  if (!dropped.empty()) state.work.notify_one();
}

void ReadAhead::Recycle(std::unique_ptr<char[]> bytes, size_t capacity, BlockDigest digest) {
  if (bytes) state_->returned.push_back({std::move(bytes), capacity, std::move(digest)});
}

}  // namespace modscout::host
