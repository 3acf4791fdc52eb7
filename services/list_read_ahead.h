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
#include "services/host_file.h"

namespace modscout {

// The names of a list file, one per line, from a byte offset on: read on
// their own, a piece at a time, a few names ahead of the program.
class ListedNames {
 public:
  ListedNames(host::HostFile file, int64_t offset);
  ~ListedNames();
  ListedNames(const ListedNames&) = delete;
  ListedNames& operator=(const ListedNames&) = delete;

  // The next name that is not empty; false when the list is used up.
  bool Next(std::string& name);

  // The files opened in their turn while nothing is read ahead yet, and
  // whether their sizes have started the reading ahead.
  size_t files_in_turn = 0;
  uint64_t bytes_in_turn = 0;
  bool reading_ahead = false;

 private:
  bool ReadPiece();

  host::HostFile file_;
  int64_t skip_;  // bytes before the names wanted, not yet read
  std::string pending_;
  size_t position_ = 0;
};

// Follows the list file at `list_host_path` from byte `offset` on, in place
// of any list followed before: the files it names are read ahead in that
// order once the files opened in turn show it pays (NoteOpenedInTurn). For speed only: every file
// is still opened and read in its turn, and nothing is reported; a file that cannot be read ahead
// is read in its turn.
void FollowList(const std::string& list_host_path, int64_t offset);
// No more files of the list are read ahead; those read stay until taken.
void StopFollowingList();

// A file was opened and read in its turn, `size` bytes long, while a list is
// followed. Nothing is read ahead until such files prove large on average:
// small files cost their opening, and threads working beside the program
// slow its own host calls down more than they save. Once enough of them
// prove small, the list is no longer followed.
void NoteOpenedInTurn(int64_t size);

// What was read ahead of the file at `host_path`, when it still is that
// file; names further down the list are then read ahead in turn.
std::optional<host::ReadAheadFile> TakeReadAhead(const std::string& host_path);

}  // namespace modscout
