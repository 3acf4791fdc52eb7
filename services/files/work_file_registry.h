// What the run knows of its work files (see work_files.h): the ones it has
// reserved, the file created for each, and its lock on the start directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/names.h"
#include "os/directory_lock.h"
#include "os/file.h"

namespace modscout {

class WorkFileRegistry {
 public:
  // Whether the resolved DOS path (its text, "C:\FILETEMP.001") is reserved.
  bool IsWorkFile(std::string_view dos_path) const;
  // The file this run created for a reserved work file, open: it is kept
  // open to the end of the run, so that no other file can take its device
  // and inode.
  void NoteCreated(std::string_view dos_path, os::File created);
  // After a command run by another program: a reserved work file not created
  // yet counts as created by it when it is now an ordinary file of this
  // user with no other link on `drive`; `how_it_ended` goes into the note
  // otherwise.
  void NoteCommandEnded(dos::Drive& drive, const std::string& how_it_ended);
  // The built-in command's output into a reserved work file could not be
  // written whole, for the host's `error`, and was taken away: the note of
  // its read-back tells why.
  void NoteNotWrittenWhole(std::string_view dos_path, int error);
  // Whether the open file `opened` of a reserved work file is the one this
  // run created; without `opened`, whether one was created at all. Empty
  // when it is (or the path is no work file), else why not, in the words of
  // the user's note on the file `refused_name` names.
  std::string WhyNotReadBack(std::string_view dos_path, std::string& refused_name,
                             const os::FileIdentity* opened = nullptr) const;

  // Used by ReserveWorkFile.
  struct WorkFile {
    dos::DosPath path;
    std::string dos_path;    // its text
    std::string shown_name;  // as the user's notes name it
    std::optional<os::FileIdentity> created;
    os::File kept_open;       // the file created, kept open
    std::string command_end;  // how the last command that should have made it ended
    int unwritten = 0;        // why the command's output into it did not fit
  };
  void Add(WorkFile work_file);
  os::DirectoryLock& lock() { return lock_; }

 private:
  const WorkFile* Find(std::string_view dos_path) const;
  WorkFile* Find(std::string_view dos_path);

  os::DirectoryLock lock_;
  std::vector<WorkFile> files_;
};

}  // namespace modscout
