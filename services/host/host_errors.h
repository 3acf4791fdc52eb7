// The run-time error that a host failure stands for, by the operation that
// failed, and the reason told to the user. The one place where the host's
// errno values meet the program's error numbers.
#pragma once

#include <cerrno>
#include <string>

#include "os/file.h"

namespace modscout::host {

// The refusals a Failure tells apart from every errno by their sign,
// where the system's own words would mislead the user ("Too many levels of
// symbolic links" for a link that was refused on purpose).
inline constexpr int kOutputIsSymbolicLink = -ELOOP;       // the entry to write is a link
inline constexpr int kDirectoryIsSymbolicLink = -ENOTDIR;  // a directory on the way is one
inline constexpr int kOutputHasOtherLinks = os::kHasOtherLinks;
inline constexpr int kOutputOfOtherUser = os::kOtherUsersFile;

// A failed host call as the run sees it; true when the call failed.
struct Failure {
  // The run-time error number; 0: the call succeeded.
  int number = 0;
  // Why, for the user's note: the host's errno, one of the refusals above,
  // or one the host layer made itself (os/file.h).
  int host_errno = 0;
  explicit operator bool() const { return number != 0; }
};

// The operations whose failures read differently.
enum class Operation {
  kOpenInput,
  kOpenOutput,
  kTransfer,   // reading, writing, cutting and closing
  kDirectory,  // opening a directory on the way to a file
  kRemove,     // removing an entry left from an earlier run
  kSize,       // asking an open file for its size
};

// The failure that `error` (an errno, or one of the refusals the host layer
// makes itself; not 0) stands for in `operation`.
Failure FailureOf(Operation operation, int error);

// The same by operation, no failure for 0. Inline: nearly every call succeeds.
inline Failure OpenInputError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kOpenInput, error);
}
inline Failure OpenOutputError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kOpenOutput, error);
}
inline Failure TransferError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kTransfer, error);
}
inline Failure DirectoryError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kDirectory, error);
}
inline Failure RemoveError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kRemove, error);
}
inline Failure SizeError(int error) {
  return error == 0 ? Failure() : FailureOf(Operation::kSize, error);
}

// The reason of a failure in words: the system's own for an errno, the
// program's for its refusals of a file to write and of a special file.
std::string ReasonOf(int host_errno);

}  // namespace modscout::host
