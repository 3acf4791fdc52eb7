// An output channel. Its bytes leave as if through a 512-byte transfer
// block, passed to the file when full, at FileLength and at the close; an
// existing file keeps its old bytes until the first pass, after which it
// holds exactly the bytes passed. The passes that full blocks make are
// noted with the call that made each, and are carried out together, with as
// few host writes as the disk takes them: a pass that fails does so as the
// block-by-block pass would have, with its call, its error and the same
// bytes in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/channel_file.h"
#include "services/text.h"
#include "services/text_file.h"

namespace modscout {

inline constexpr int kTransferBlockSize = 512;

class OutputChannel {
 public:
  explicit OutputChannel(ChannelFile file);
  // The channel on another file, as if made anew, its closed file given up;
  // the storage of the bytes held is kept for the next report.
  void Reopen(ChannelFile file);

  ChannelFile& file() { return file_; }
  const ChannelFile& file() const { return file_; }

  // Takes the bytes of one write made at `where`, noting the passes that
  // full blocks make on the way. Returns 0, or, when the passes due are
  // carried out here (they hold many bytes, or the channel is `eager`),
  // the error number of a failed one (see failed_where).
  // Inline: most bytes fit the block and make no pass.
  int Put(const char* data, size_t size, Where where) {
    Take(size, where);
    pending_.append(data, size);
    return PassIfMany();
  }
  // The same for the bytes of several writes (see modscout::WriteCalls).
  int PutCalls(std::string_view bytes, const WriteCall* calls, size_t count);
  // Carries out the passes due. Returns 0 or the error number.
  int PassDue();
  // Carries out the passes due, then passes the bytes held, as a pass made
  // at `where`. Returns 0 or the error number.
  int PassHeld(Where where);

  bool has_due() const { return !due_.empty(); }
  // Carries out every pass as soon as it is due (a channel also reads the file).
  void set_eager() { eager_ = true; }
  // After a failed pass: the call that made it, whether it was the pass of
  // the held bytes asked by PassHeld, and the host's errno.
  Where failed_where() const { return failed_where_; }
  bool failed_held() const { return failed_held_; }
  int pass_reason() const { return pass_reason_; }
  // The bytes passed so far; after PassHeld, the file's length: they were
  // written from its first byte on, and what was left of the old contents
  // beyond them has been cut away.
  int64_t passed() const { return passed_; }

 private:
  struct Pass {
    int64_t end;  // the block's end, counted in the bytes taken
    Where where;  // the call that made the pass
  };

  // Counts `size` bytes taken by a write at `where` into the block, noting
  // the passes it makes.
  void Take(size_t size, Where where) {
    // A block that is full passes when another byte comes.
    if (size <= kTransferBlockSize - block_fill_) {
      block_fill_ += size;
      taken_ += static_cast<int64_t>(size);
      return;
    }
    TakeAcross(size, where);
  }
  // Take for bytes that do not fit the block.
  void TakeAcross(size_t size, Where where);
  // Carries out the passes due when there are many, or at once when eager.
  int PassIfMany() {
    if (due_.empty()) return 0;
    return eager_ || due_.back().end - passed_ >= kMostBytesDue ? PassDue() : 0;
  }
  // Passes due are carried out once they hold this many bytes, so that a
  // long report is never held whole.
  static constexpr int64_t kMostBytesDue = 64 * 1024;
  // Writes the passes due up to byte `end`; returns 0 or the error number.
  int PassUpTo(int64_t end);
  int Failed(int error, int reason, size_t pass_index, int64_t attempted_end);
  int CutOldContents();

  ChannelFile file_;
  // The bytes taken but not yet passed; the first is byte `passed_`.
  std::string pending_;
  int64_t passed_ = 0;
  int64_t taken_ = 0;
  // How full the transfer block is, as the bytes taken since its last pass.
  size_t block_fill_ = 0;
  std::vector<Pass> due_;
  // The size of the old contents until a pass has cut them away.
  int64_t old_size_ = 0;
  bool eager_ = false;
  bool held_pass_ = false;  // the last pass due is PassHeld's
  Where failed_where_;
  bool failed_held_ = false;
  int pass_reason_ = 0;
};

}  // namespace modscout
