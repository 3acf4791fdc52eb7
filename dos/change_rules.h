// What the run may change through a directory entry, beyond what the host
// allows: it writes no file that has other names or that nobody may write,
// and writes or removes no other user's file in a directory with the sticky
// bit; each even where the host would let the super-user do it.
#pragma once

#include <cerrno>

#include "os/file.h"

namespace modscout::dos {

// The refusals, told apart from every errno by their sign.
// An existing file has more names than the one it was reached by: writing it
// would change the file behind every other name too.
inline constexpr int kHasOtherLinks = -EMLINK;
// The existing file, in a directory with the sticky bit, belongs to another
// user: she may have put it there for this program to write into, and can
// change it afterwards.
inline constexpr int kOtherUsersFile = -EPERM;

// Why the existing file `file` (its identity at the open), opened for
// writing through `entry`, may not be written: kHasOtherLinks,
// kOtherUsersFile, EACCES for a file nobody may write; 0 when it may.
int RefusalToWrite(const os::FileIdentity& file, const os::DirectoryEntry& entry);

// Why the file `file` at `entry` may not be removed: kOtherUsersFile; 0
// when it may.
int RefusalToRemove(const os::FileIdentity& file, const os::DirectoryEntry& entry);

// Opens an ordinary file for writing as os::File::OpenForWriting does, then
// refuses an existing one that may not be written (closed again).
int OpenForWritingIfAllowed(os::File& file, const os::DirectoryEntry& entry, bool& created,
                            bool expect_missing, const os::WritingOptions& options = {});

// Removes the entry itself (a symbolic link goes, not what it names; a
// directory is not removed) unless it may not be removed: 0, or the errno.
int RemoveEntryIfAllowed(const os::DirectoryEntry& entry);

}  // namespace modscout::dos
