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
// out after it as they would be. Writes that carry out no flush are taken
// at once.
int OutputChannel::PutCalls(std::string_view bytes, const WriteCall* calls, size_t count) {
  if (count == 0) return FlushIfMany();
  if (write_through_) return PutEachCall(bytes, calls, count);
  const int64_t base = taken_;
  if (base + static_cast<int64_t>(calls[count - 1].end) - flushed_ <= kMostPendingBytes) {
    TakeAtOnce(calls, count);
    buffered_.append(bytes.data(), calls[count - 1].end);
    return {};
  }
  return PutEachCall(bytes, calls, count);
}

int OutputChannel::PutCallsAndFlush(std::string_view bytes, const WriteCall* calls, size_t count,
                                    Where where) {
  const int64_t base = taken_;
  if (count == 0 || write_through_ ||
      base + static_cast<int64_t>(calls[count - 1].end) - flushed_ > kMostPendingBytes ||
      calls[count - 1].end == 0) {
    if (const int failure = PutCalls(bytes, calls, count)) return failure;
    return FlushBuffered(where);
  }
  // The bytes of these writes are flushed with the ones buffered before
  // them in one pass, straight from `bytes`.
  TakeAtOnce(calls, count);
  pending_flushes_.push_back({taken_, where});
  buffer_fill_ = 0;
  buffered_flush_pending_ = true;
  const int failure = FlushUpTo(taken_, bytes.substr(0, calls[count - 1].end), base);
  buffered_flush_pending_ = false;
  return failure;
}

int OutputChannel::PutEachCall(std::string_view bytes, const WriteCall* calls, size_t count) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const int failure = Put(bytes.data() + start, calls[i].end - start, calls[i].where);
    if (failure) return failure;
    start = calls[i].end;
  }
  return {};
}

// As Take for each call in turn: the buffer's flushes fall every 512 bytes,
// each made by the call that brings the byte after it.
void OutputChannel::TakeAtOnce(const WriteCall* calls, size_t count) {
  const int64_t base = taken_;
  const int64_t end = base + static_cast<int64_t>(calls[count - 1].end);
  int64_t flush_at = base + static_cast<int64_t>(kBufferSize - buffer_fill_);
  if (flush_at >= end) {
    buffer_fill_ += calls[count - 1].end;
  } else {
    size_t call = 0;
    int64_t last = flush_at;
    for (; flush_at < end; flush_at += kBufferSize) {
      while (base + static_cast<int64_t>(calls[call].end) <= flush_at) ++call;
      pending_flushes_.push_back({flush_at, calls[call].where});
      last = flush_at;
    }
    buffer_fill_ = static_cast<size_t>(end - last);
  }
  taken_ = end;
}

// The bytes taken from `held_end` on lie in `caller` (its first byte is
// byte `caller_at`): they are copied into the buffer, which ends there.
void OutputChannel::KeepUncopied(int64_t held_end, std::string_view caller, int64_t caller_at) {
  if (taken_ > held_end) {
    buffered_.append(caller.data() + (held_end - caller_at),
                     static_cast<size_t>(taken_ - held_end));
  }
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
int OutputChannel::FlushUpTo(int64_t end, std::string_view caller, int64_t caller_at) {
  const int64_t start = flushed_;
  // Bytes up to held_end are buffered; those after it are the caller's.
  const int64_t held_end = start + static_cast<int64_t>(buffered_.size());
  size_t flush = 0;  // the first flush not yet written whole
  while (flushed_ < end) {
    size_t written = 0;
    int failure = 0;
    if (flushed_ >= held_end) {
      failure = file_.file.Write(caller.data() + (flushed_ - caller_at),
                                 static_cast<size_t>(end - flushed_), written);
    } else if (end <= held_end) {
      failure = file_.file.Write(buffered_.data() + (flushed_ - start),
                                 static_cast<size_t>(end - flushed_), written);
    } else {
      failure = file_.file.Write(
          buffered_.data() + (flushed_ - start), static_cast<size_t>(held_end - flushed_),
          caller.data() + (held_end - caller_at), static_cast<size_t>(end - held_end), written);
    }
    flushed_ += static_cast<int64_t>(written);
    while (flush < pending_flushes_.size() && pending_flushes_[flush].end <= flushed_) ++flush;
    if (failure != 0 || written == 0) {
      // The channel is then as if every byte had been buffered.
      KeepUncopied(held_end, caller, caller_at);
      return Failed(failure != 0 ? failure : ENOSPC, flush, start);
    }
  }
  const Where first = pending_flushes_.front().where;
  const size_t flush_count = pending_flushes_.size();
  buffered_.erase(0, std::min(buffered_.size(), static_cast<size_t>(end - start)));
  pending_flushes_.erase(pending_flushes_.begin(),
                         std::find_if(pending_flushes_.begin(), pending_flushes_.end(),
                                      [end](const Flush& f) { return f.end > end; }));
  const int failure = CutOldContents();
  if (failure) {
    KeepUncopied(flushed_ + static_cast<int64_t>(buffered_.size()), caller, caller_at);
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
