// An output channel. Its bytes leave as if through a 512-byte buffer,
// flushed to the file when full, at FileLength and at the close; an
// existing file keeps its old bytes until the first flush, after which it
// holds exactly the bytes flushed. The flushes that full buffers make are
// noted as pending, each with the call that made it, and are carried out
// together, with as few host writes as the disk takes them: a flush that
// fails does so as the buffer-by-buffer flush would have, with its call,
// its error and the same bytes in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/where.h"
#include "services/files/channel_file.h"
#include "services/files/write_call.h"

namespace modscout {

inline constexpr int kBufferSize = 512;

class OutputChannel {
 public:
  explicit OutputChannel(ChannelFile file);
  // The channel on another file, as if made anew, its closed file given up;
  // the storage of the bytes buffered is kept for the next file.
  void Reopen(ChannelFile file);

  ChannelFile& file() { return file_; }
  const ChannelFile& file() const { return file_; }

  // Takes the bytes of one write made at `where`, noting the flushes that
  // full buffers make on the way. Returns 0, or, when the pending flushes
  // are carried out here (they hold many bytes, or the channel writes
  // through), the host's errno of a failed one (see failed_where); so do the
  // flushes below. Inline: most
  // writes fit the buffer and make no flush.
  int Put(const char* data, size_t size, Where where) {
    Take(size, where);
    buffered_.append(data, size);
    return FlushIfMany();
  }
  // The same for the bytes of several writes (see WriteCall).
  int PutCalls(std::string_view bytes, const WriteCall* calls, size_t count);
  // PutCalls, then FlushBuffered(where): where no flush is carried out on
  // the way, the bytes buffered and `bytes` are written in one pass, `bytes`
  // not copied unless a flush fails.
  int PutCallsAndFlush(std::string_view bytes, const WriteCall* calls, size_t count, Where where);
  // Carries out the pending flushes.
  int FlushPending();
  // Carries out the pending flushes, then flushes the bytes buffered, as a
  // flush made at `where`.
  int FlushBuffered(Where where);

  bool has_pending_flushes() const { return !pending_flushes_.empty(); }
  // Carries out every flush as soon as it is made (the file is also read).
  void set_write_through() { write_through_ = true; }
  // After a failed flush: the call that made it, and whether it was the
  // flush of the bytes buffered asked by FlushBuffered.
  Where failed_where() const { return failed_where_; }
  bool failed_buffered() const { return failed_buffered_; }
  // The bytes flushed so far; after FlushBuffered, the file's length: they
  // were written from its first byte on, and what was left of the old
  // contents beyond them has been cut away.
  int64_t flushed() const { return flushed_; }

 private:
  struct Flush {
    int64_t end;  // the buffer's end, counted in the bytes taken
    Where where;  // the call that made the flush
  };

  // Counts `size` bytes taken by a write at `where` into the buffer, noting
  // the flushes it makes.
  void Take(size_t size, Where where) {
    // A buffer that is full is flushed when another byte comes.
    if (size <= kBufferSize - buffer_fill_) {
      buffer_fill_ += size;
      taken_ += static_cast<int64_t>(size);
      return;
    }
    TakeAcross(size, where);
  }
  // Take for bytes that do not fit the buffer.
  void TakeAcross(size_t size, Where where);
  // Carries out the pending flushes when there are many, or at once when
  // writing through.
  int FlushIfMany() {
    if (pending_flushes_.empty()) return {};
    if (write_through_ || pending_flushes_.back().end - flushed_ >= kMostPendingBytes) {
      return FlushPending();
    }
    return {};
  }
  // Pending flushes are carried out once they hold this many bytes, so that
  // a long file is never buffered whole.
  static constexpr int64_t kMostPendingBytes = 64 * 1024;
  // PutCalls one call at a time.
  int PutEachCall(std::string_view bytes, const WriteCall* calls, size_t count);
  // Take for each of the calls, noting their flushes at once.
  void TakeAtOnce(const WriteCall* calls, size_t count);
  void KeepUncopied(int64_t held_end, std::string_view caller, int64_t caller_at);
  // Writes the pending flushes up to byte `end`. The bytes taken beyond
  // those buffered are in `caller`, whose first byte is byte `caller_at`;
  // after a failure they are all buffered, as if taken one write at a time.
  int FlushUpTo(int64_t end, std::string_view caller = {}, int64_t caller_at = 0);
  int Failed(int error, size_t flush_index, int64_t attempted_end);
  int CutOldContents();

  ChannelFile file_;
  // The bytes taken but not yet flushed; the first is byte `flushed_`.
  std::string buffered_;
  int64_t flushed_ = 0;
  int64_t taken_ = 0;
  // How full the buffer is, as the bytes taken since its last flush.
  size_t buffer_fill_ = 0;
  std::vector<Flush> pending_flushes_;
  // The size of the old contents until a flush has cut them away.
  int64_t old_size_ = 0;
  bool write_through_ = false;
  bool buffered_flush_pending_ = false;  // the last pending flush is FlushBuffered's
  Where failed_where_;
  bool failed_buffered_ = false;
};

}  // namespace modscout
