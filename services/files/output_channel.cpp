#include "services/files/output_channel.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace modscout {

OutputChannel::OutputChannel(ChannelFile file) {
  buffered_.reserve(4 * kBufferSize);
  Reopen(std::move(file));
}

// Every member but the storage of buffered_ and pending_flushes_ starts as
// new here.
void OutputChannel::Reopen(ChannelFile file) {
  file_ = std::move(file);
  buffered_.clear();
  flushed_ = 0;
  taken_ = 0;
  buffer_fill_ = 0;
  pending_flushes_.clear();
  // Only an ordinary file can be cut to length (a FIFO cannot).
  old_size_ = file_.file.is_regular() ? file_.file.size_at_open() : 0;
  write_through_ = false;
  buffered_flush_pending_ = false;
  failed_where_ = Where();
  failed_buffered_ = false;
}

// Each call's bytes are taken as its own write, the pending flushes carried
// out after it as they would be.
int OutputChannel::PutCalls(std::string_view bytes, const WriteCall* calls, size_t count) {
  if (count == 0) return FlushIfMany();
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const int failure = Put(bytes.data() + start, calls[i].end - start, calls[i].where);
    if (failure) return failure;
    start = calls[i].end;
  }
  return {};
}

void OutputChannel::TakeAcross(size_t size, Where where) {
  for (size_t left = size; left > 0;) {
    if (buffer_fill_ == kBufferSize) {
      pending_flushes_.push_back({taken_, where});
      buffer_fill_ = 0;
    }
    const size_t count = std::min(left, kBufferSize - buffer_fill_);
    buffer_fill_ += count;
    taken_ += static_cast<int64_t>(count);
    left -= count;
  }
}

int OutputChannel::FlushPending() {
  return pending_flushes_.empty() ? 0 : FlushUpTo(pending_flushes_.back().end);
}

int OutputChannel::FlushBuffered(Where where) {
  const int64_t buffered_from = pending_flushes_.empty() ? flushed_ : pending_flushes_.back().end;
  buffered_flush_pending_ = taken_ > buffered_from;
  if (buffered_flush_pending_) pending_flushes_.push_back({taken_, where});
  buffer_fill_ = 0;
  if (pending_flushes_.empty()) {
    // Nothing to write: the old contents go all the same.
    const int failure = CutOldContents();
    if (failure) {
      failed_where_ = where;
      failed_buffered_ = true;
    }
    return failure;
  }
  const int failure = FlushUpTo(taken_);
  buffered_flush_pending_ = false;
  return failure;
}

// One host write takes as many buffers as the disk takes. A write that
// stops short is followed by a write of the rest, which either takes more
// or fails with the host's reason (a full disk, a file-size limit) at the
// buffer whose flush could not be made whole; one that takes nothing without
// a reason found the disk full. The old contents are then cut away behind
// the bytes flushed, as after the first flush (without making file systems
// that guard a replacement flush the file at its close).
int OutputChannel::FlushUpTo(int64_t end) {
  const int64_t start = flushed_;
  size_t flush = 0;  // the first flush not yet written whole
  while (flushed_ < end) {
    size_t written = 0;
    const int failure = file_.file.Write(buffered_.data() + (flushed_ - start),
                                         static_cast<size_t>(end - flushed_), written);
    flushed_ += static_cast<int64_t>(written);
    while (flush < pending_flushes_.size() && pending_flushes_[flush].end <= flushed_) ++flush;
    if (failure) return Failed(failure, flush, start);
    if (written == 0) return Failed(ENOSPC, flush, start);
  }
  const Where first = pending_flushes_.front().where;
  const size_t flush_count = pending_flushes_.size();
  buffered_.erase(0, static_cast<size_t>(end - start));
  pending_flushes_.erase(pending_flushes_.begin(),
                         std::find_if(pending_flushes_.begin(), pending_flushes_.end(),
                                      [end](const Flush& f) { return f.end > end; }));
  const int failure = CutOldContents();
  if (failure) {
    // The cut was made after the first of these flushes.
    failed_where_ = first;
    failed_buffered_ = buffered_flush_pending_ && flush_count == 1;
  }
  return failure;
}

// The flush `flush_index` failed: the channel is left as the buffer-by-
// buffer flushes would have left it, that buffer still held and nothing
// written after it taken, the file holding exactly the bytes flushed.
int OutputChannel::Failed(int error, size_t flush_index, int64_t start) {
  const Flush failed = pending_flushes_[flush_index];
  failed_where_ = failed.where;
  failed_buffered_ = buffered_flush_pending_ && flush_index + 1 == pending_flushes_.size();
  (void)CutOldContents();  // the write's failure is the one told
  const int64_t buffer_start = flush_index == 0 ? start : pending_flushes_[flush_index - 1].end;
  buffered_.erase(static_cast<size_t>(failed.end - start));
  buffered_.erase(0, static_cast<size_t>(buffer_start - start));
  flushed_ = std::max(flushed_, buffer_start);
  taken_ = failed.end;
  buffer_fill_ = static_cast<size_t>(failed.end - buffer_start);
  pending_flushes_.clear();
  return error;
}

// Cuts away whatever of the old contents lies beyond the bytes flushed, so
// that the file holds exactly the bytes written on the channel.
int OutputChannel::CutOldContents() {
  if (old_size_ > flushed_) {
    if (int failure = file_.file.Truncate(flushed_)) return failure;
  }
  old_size_ = 0;
  return {};
}

}  // namespace modscout
