#include "services/output_channel.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "services/error_numbers.h"

namespace modscout {

OutputChannel::OutputChannel(ChannelFile file) : file_(std::move(file)) {
  // Only an ordinary file can be cut to length (a FIFO cannot).
  old_size_ = file_.file.is_regular() ? file_.file.size_at_open() : 0;
}

int OutputChannel::Put(const char* data, size_t size) {
  while (size > 0) {
    if (held_count_ == kTransferBlockSize) {
      if (int error = PassHeld()) return error;
    }
    const size_t room = kTransferBlockSize - held_count_;
    const size_t count = size < room ? size : room;
    std::memcpy(held_.data() + held_count_, data, count);
    held_count_ += count;
    data += count;
    size -= count;
  }
  return 0;
}

// At the first pass the held bytes are written over the old contents, which
// are then cut away: the same file as cutting it to length 0 first, without
// making file systems that guard such a replacement flush the file at its
// close.
int OutputChannel::PassHeld() {
  if (held_count_ > 0) {
    size_t written = 0;
    const int write_error = file_.file.Write(held_.data(), held_count_, written);
    passed_ += static_cast<int64_t>(written);
    if (write_error != 0 || written < held_count_) {
      // A write that took fewer bytes without an error found the disk full.
      pass_reason_ = write_error != 0 ? host::LastHostError() : ENOSPC;
      const int error = write_error != 0 ? write_error : kDiskFull;
      CutOldContents();
      return error;
    }
    held_count_ = 0;
  }
  const int error = CutOldContents();
  if (error != 0) pass_reason_ = host::LastHostError();
  return error;
}

// Cuts away whatever of the old contents lies beyond the bytes passed, so
// that the file holds exactly the bytes written on the channel. Returns 0 or
// the error number.
int OutputChannel::CutOldContents() {
  if (old_size_ > passed_) {
    if (int error = file_.file.CutTo(passed_)) return error;
  }
  old_size_ = 0;
  return 0;
}

}  // namespace modscout
