// The run-time error that a host failure stands for, by the operation that
// failed. The one place where the host's errno values meet the program's
// error numbers; the user's notes take the errno from here too.
#pragma once

namespace modscout::host {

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
// (EISDIR, EINVAL or EACCES for the refusals the program makes itself).
int LastHostError();

}  // namespace modscout::host
