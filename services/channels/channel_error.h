// How a channel operation failed: the run-time error it stands for, the
// call it is raised at, and what the user's note tells of it. The channels
// return it; the services above raise it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "services/common/where.h"
#include "services/host/host_errors.h"

namespace modscout {

// What the user's note of a failure tells.
struct ChannelNote {
  enum class Kind {
    kHostFailure,  // the host refused a call on `host_path`, for `host_errno`
    kLineTooLong,  // line `line_number` of `host_path` is too long
    kReason,       // `subject`, for `reason` in words
    kFileReason,   // the file at `host_path`, for `reason` in words
  };
  Kind kind = Kind::kHostFailure;
  std::string host_path;
  int host_errno = 0;
  int64_t line_number = 0;
  std::string subject;
  std::string reason;
};

// No error, or one: true when the operation failed. Without a note it holds
// no memory of its own, so that even a failure for want of memory is told.
class [[nodiscard]] ChannelError {
 public:
  ChannelError() = default;
  ChannelError(int number, Where where) : number_(number), where_(where) {}
  ChannelError(int number, Where where, ChannelNote note)
      : number_(number), where_(where), note_(std::make_unique<ChannelNote>(std::move(note))) {}

  explicit operator bool() const { return number_ != 0; }
  int number() const { return number_; }
  Where where() const { return where_; }
  // The note, or nullptr when the error has none.
  const ChannelNote* note() const { return note_.get(); }

 private:
  int number_ = 0;
  Where where_;
  std::unique_ptr<ChannelNote> note_;
};

// A host call on the file at `host_path` failed.
inline ChannelError HostError(const host::Failure& failure, std::string host_path, Where where) {
  ChannelNote note;
  note.host_path = std::move(host_path);
  note.host_errno = failure.host_errno;
  return ChannelError(failure.number, where, std::move(note));
}

}  // namespace modscout
