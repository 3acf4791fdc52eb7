// Reading ahead the files of a list, for the input channels: once the files
// a program opens are seen to be the ones a list file names, one per line,
// the files named further down the list are read on background threads
// while the program works on the ones before them, and their plain lines
// are indexed there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/file_read_ahead.h"

namespace modscout {

// Starts reading ahead the files that the list file at `list_host_path`
// names from byte `offset` on, in that order, in place of any list followed
// before. For speed only: every file is still opened and read in its turn,
// and nothing is reported; a file that cannot be read ahead is read in its
// turn.
void FollowList(const std::string& list_host_path, int64_t offset);
// No more files of the list are read ahead; those read stay until taken.
void StopFollowingList();

// What was read ahead of the file at `host_path`, when it still is that
// file; names further down the list are then read ahead in turn.
std::optional<host::ReadAheadFile> TakeReadAhead(const std::string& host_path);

}  // namespace modscout
