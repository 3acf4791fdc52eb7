// The run-time error that a host failure stands for, by the operation that
// failed, and the reason told to the user. The one place where the host's
// errno values meet the program's error numbers.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "dos/change_rules.h"
#include "dos/names.h"
#include "os/file.h"
#include "services/errors/run_error.h"

namespace modscout {

// The refusals told apart from every errno by their sign,
// where the system's own words would mislead the user ("Too many levels of
// symbolic links" for a link that was refused on purpose).
inline constexpr int kOutputIsSymbolicLink = -ELOOP;       // the entry to write is a link
inline constexpr int kDirectoryIsSymbolicLink = -ENOTDIR;  // a directory on the way is one
inline constexpr int kOutputHasOtherLinks = dos::kHasOtherLinks;
inline constexpr int kOutputOfOtherUser = dos::kOtherUsersFile;

// The operations whose failures read differently.
enum class Operation {
  kOpenInput,
  kOpenOutput,
  kTransfer,   // reading, writing, cutting and closing
  kDirectory,  // opening a directory on the way to a file
  kRemove,     // removing an entry left from an earlier run
  kSize,       // asking an open file for its size
};

// The run-time error number that `error` (an errno, or one of the refusals
// the host layer makes itself; not 0) stands for in `operation`.
int ErrorNumberOf(Operation operation, int error);

// The same raised at `where`, the note naming `subject` (a file as the user
// knows it) and the reason.
RunError HostError(Operation operation, int error, std::string_view subject, Where where);

// The run-time error number of a DOS name that does not resolve: 52 an
// empty name, 68 another drive, 64 a refused character, wildcard, ".." above
// the root or a resolved path over 129 characters; 0 for kNone.
int ErrorNumberOf(dos::NameError error);

// The reason of a failure in words: the system's own for an errno, the
// program's for its refusals of a file to write and of a special file.
std::string ReasonOf(int host_errno);

}  // namespace modscout
