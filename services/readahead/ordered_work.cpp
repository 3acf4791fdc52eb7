// Workers take up the oldest file not begun while there is room, read it
// whole, close it and run the work on its bytes; the program takes the
// results from the front. Everything shared is under one mutex; opening,
// reading and the work itself happen outside it.
#include "services/readahead/ordered_work.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace modscout {
namespace {

// Read buffers grow in steps of this size, so that one fits many files.
constexpr size_t kBufferStep = 4 * 1024;

// A worker's stack: the work on a file ran in 24 KB; the rest is room to
// spare.
constexpr size_t kWorkerStack = 512 * 1024;

// Reads an open ordinary file whole into `buffer`, which has room for more
// than `size` bytes: false when a read fails or the file holds other than
// `size` bytes. A short read that brings the bytes up to `size` is the end.
// The file position stays at the start, for the program to read it from
// there should it take the file over.
bool ReadWhole(os::File& file, char* buffer, size_t capacity, size_t size) {
  size_t total = 0;
  while (true) {
    const size_t asked = capacity - total;
    size_t count = 0;
    if (file.ReadOnceAt(buffer + total, asked, static_cast<int64_t>(total), count) != 0) {
      return false;
    }
    if (count == 0) return total == size;
    total += count;
    if (total > size) return false;
    if (total == size && count < asked) return true;
  }
}

}  // namespace

OrderedWork::OrderedWork(size_t threads, FileWork work, Bounds bounds)
    : work_(std::move(work)), bounds_(bounds) {
  threads_.Start(
      threads, [this] { Work(); }, kWorkerStack);
}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.JoinAll();
}

void OrderedWork::Add(std::string host_path) {
  std::unique_lock lock(mutex_);
  entries_.emplace_back().host_path = std::move(host_path);
  WakeOneIfUseful(lock);
}

void OrderedWork::Add(std::vector<std::string>& host_paths) {
  {
    std::unique_lock lock(mutex_);
    for (std::string& host_path : host_paths) {
      entries_.emplace_back().host_path = std::move(host_path);
    }
    WakeOneIfUseful(lock);
  }
  host_paths.clear();
}

// Only the program's thread adds and removes entries, so it may count them
// without the lock; the workers only read the count, under it.
size_t OrderedWork::Waiting() const { return entries_.size(); }

size_t OrderedWork::Room() const {
  const size_t waiting = Waiting();
  return waiting < bounds_.files_ahead ? bounds_.files_ahead - waiting : 0;
}

size_t OrderedWork::FirstToBegin() const { return bounds_.leave_oldest && next_ == 0 ? 1 : next_; }

bool OrderedWork::CanBegin() const {
  return FirstToBegin() < entries_.size() && HasRoomFor(held_.load());
}

bool OrderedWork::HasRoomFor(size_t held) const { return held < bounds_.bytes_ahead || held == 0; }

void OrderedWork::WakeOneIfUseful(std::unique_lock<std::mutex>& lock) {
  const bool useful = idle_ > 0 && CanBegin();
  // The lock goes first: the worker woken needs it at once, and a wake-up
  // is a host call that would hold everyone else up meanwhile.
  lock.unlock();
  if (useful) wake_.notify_one();
}

std::unique_ptr<WorkProduct> OrderedWork::Take(os::FileIdentity& identity) {
  FileReadAhead read;
  std::unique_ptr<WorkProduct> product = Take(read);
  identity = read.identity;
  return product;
}

std::unique_ptr<WorkProduct> OrderedWork::Take(FileReadAhead& read) {
  read.identity = {};
  read.file = os::File();
  std::unique_lock lock(mutex_);
  if (entries_.empty()) return nullptr;
  Entry& entry = entries_.front();
  // While a worker is at the oldest file, the taker does the next file
  // nobody has begun, rather than wait idle.
  while (entry.stage == Stage::kBusy && CanBegin()) DoNext(lock, taker_buffer_);
  if (entry.stage == Stage::kBusy) {
    taker_waiting_ = true;
    done_.wait(lock, [&] { return entry.stage == Stage::kDone; });
    taker_waiting_ = false;
  }
  std::unique_ptr<WorkProduct> product = std::move(entry.product);
  if (product) {
    read.identity = entry.identity;
    read.file = std::move(entry.file);
    read.host_path = std::move(entry.host_path);
  }
  held_ -= entry.product_bytes;
  entries_.pop_front();
  // Files are begun in order: when the front had not been begun, next_ was
  // 0 and now names the one after it, which no worker will skip back from.
  if (next_ > 0) --next_;
  WakeOneIfUseful(lock);
  return product;
}

void OrderedWork::Work() {
  Buffer buffer;  // this worker's, reused from file to file
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || CanBegin(); });
    --idle_;
    if (stopping_) return;
    DoNext(lock, buffer);
  }
}

void OrderedWork::DoNext(std::unique_lock<std::mutex>& lock, Buffer& buffer) {
  next_ = FirstToBegin();
  Entry& entry = entries_[next_++];
  entry.stage = Stage::kBusy;
  // Until its size is known the file counts as the largest that is read
  // (or the whole room, when less, and a byte at least), so that workers
  // beginning files at once overshoot the room by one file at most: the
  // first to fill it keeps the others out.
  size_t kept = std::max<size_t>(1, std::min(bounds_.largest_file, bounds_.bytes_ahead));
  held_ += kept;
  WakeOneIfUseful(lock);

  // Only an ordinary file is opened (the open looks first): nothing here
  // may wait for another program, and opening a FIFO would disturb its
  // writer. A file that cannot be opened, or read for want of memory, is
  // left to the program.
  os::File file;
  os::FileIdentity before;
  os::FileIdentity after;
  bool whole =
      !entry.host_path.empty() && file.OpenForReading(entry.host_path) == 0 && file.is_regular();
  if (whole) before = file.identity_at_open();  // the very file opened
  whole = whole && before.size >= 0 && static_cast<uint64_t>(before.size) <= bounds_.largest_file;
  const size_t size = whole ? static_cast<size_t>(before.size) : 0;
  // The count is set right without the lock; only when that makes room for
  // a worker kept out by it is the lock taken, to wake one.
  if (whole && size > kept) {
    held_ += size - kept;
    kept = size;
  } else if (whole && size < kept) {
    const size_t before = held_.fetch_sub(kept - size);
    kept = size;
    if (!HasRoomFor(before) && HasRoomFor(held_.load())) {
      lock.lock();
      WakeOneIfUseful(lock);
    }
  }
  std::unique_ptr<WorkProduct> product;
  if (whole) {
    // One byte more than the size, so that a file grown since shows.
    if (buffer.capacity <= size) {
      buffer.bytes.reset();
      buffer.capacity = (size / kBufferStep + 1) * kBufferStep;
      buffer.bytes.reset(new (std::nothrow) char[buffer.capacity]);
      if (!buffer.bytes) buffer.capacity = 0;
    }
    // The read begins now: only a file last written long enough before it
    // is read.
    whole = buffer.bytes && before.modified_ns < os::ClockNanoseconds() - bounds_.settled_ns &&
            ReadWhole(file, buffer.bytes.get(), buffer.capacity, size) && file.Identify(after) &&
            after == before;
  }
  if (whole) {
    try {
      product = work_(std::string_view(buffer.bytes.get(), size));
    } catch (const std::bad_alloc&) {
      product = nullptr;
    }
  }
  // The file goes with what was made of it, for the program to take over.
  if (!product && file.is_open()) file.Close();
  const size_t product_bytes = product ? product->ByteSize() : 0;

  lock.lock();
  held_ += product_bytes;
  held_ -= kept;
  entry.product = std::move(product);
  entry.product_bytes = product_bytes;
  entry.identity = after;
  entry.file = std::move(file);
  entry.stage = Stage::kDone;
  if (taker_waiting_) {
    // The taker woken wants the lock at once.
    lock.unlock();
    done_.notify_one();
    lock.lock();
  }
}

}  // namespace modscout
