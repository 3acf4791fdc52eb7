// The run-time error that a host failure stands for, by the operation that
// failed. The one place where the host's errno values meet the program's
// error numbers; the user's notes take the errno from here too.
#pragma once

#include <cerrno>

#include "os/file.h"

namespace modscout::host {

// The refusals LastHostError tells apart from every errno by their sign,
// where the system's own words would mislead the user ("Too many levels of
// symbolic links" for a link that was refused on purpose).
inline constexpr int kOutputIsSymbolicLink = -ELOOP;       // the entry to write is a link
inline constexpr int kDirectoryIsSymbolicLink = -ENOTDIR;  // a directory on the way is one
inline constexpr int kOutputHasOtherLinks = os::kHasOtherLinks;
inline constexpr int kOutputOfOtherUser = os::kOtherUsersFile;

// Each returns the error number for `error` (an errno, or one of the
// refusals the host layer makes itself) and notes `error` as the latest
// host failure of this thread.
int OpenInputError(int error);
int OpenOutputError(int error);
// Reading, writing, cutting, moving to the end and closing.
int TransferError(int error);
// Opening a directory on the way to a file.
int DirectoryError(int error);
// Removing an entry left from an earlier run.
int RemoveError(int error);
// Asking an open file for its size.
int SizeError(int error);

// The host's errno of the latest failure mapped above on this thread
// (EISDIR, EINVAL or EACCES for the refusals the program makes itself), or
// one of the refusals above.
int LastHostError();

}  // namespace modscout::host
