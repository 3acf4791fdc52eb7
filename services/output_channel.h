// An output channel: collects written bytes in a 512-byte transfer block and
// passes it to the file when full, at FileLength and at the close. An
// existing file keeps its old bytes until the first pass, after which it
// holds exactly the bytes written on the channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/channel_file.h"

namespace modscout {

inline constexpr int kTransferBlockSize = 512;

class OutputChannel {
 public:
  explicit OutputChannel(ChannelFile file);

  ChannelFile& file() { return file_; }
  const ChannelFile& file() const { return file_; }

  // Takes the bytes, passing full transfer blocks to the file. Returns 0 or
  // the error number of a failed pass; the bytes not taken are then lost.
  int Put(const char* data, size_t size);
  // Passes the held bytes to the file. Returns 0 or the error number.
  int PassHeld();
  // The host's errno of the last failed pass.
  int pass_reason() const { return pass_reason_; }

 private:
  int CutOldContents();

  ChannelFile file_;
  // Bytes written but not yet passed, the bytes passed so far, and the size
  // of the old contents until the first pass has cut them away.
  std::array<char, kTransferBlockSize> held_;
  size_t held_count_ = 0;
  int64_t passed_ = 0;
  int64_t old_size_ = 0;
  int pass_reason_ = 0;
};

}  // namespace modscout
