// Drive C: as the services use it: the run's drive, with its failures as
// the run-time error numbers they stand for.
#pragma once

#include <string>
#include <string_view>

#include "dos/drive.h"
#include "services/host_file.h"

namespace modscout::host {

using dos::DosEntry;
using dos::DosPath;
using dos::Found;
using dos::HostLocation;

// Resolves a DOS name against drive C:: 0 with `path` filled, or 52 an
// empty name, 68 another drive, 64 a refused character, wildcard, ".."
// above the root or a resolved path over 129 characters.
int ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards = false);

class Drive {
 public:
  explicit Drive(dos::Drive& drive) : drive_(drive) {}

  HostLocation Locate(const DosPath& path, dos::Use use = dos::Use::kRead) {
    return drive_.Locate(path, use);
  }
  HostLocation LocateByName(const DosPath& path, dos::Use use = dos::Use::kRead) {
    return drive_.LocateByName(path, use);
  }
  Found LocateByName(const DosPath& path, std::string& host_path, dos::Use use = dos::Use::kRead) {
    return drive_.LocateByName(path, host_path, use);
  }
  void ForEachEntry(const DosPath& directory, const dos::Drive::EntryVisitor& visit) {
    drive_.ForEachEntry(directory, visit);
  }
  void ForEachEntry(const DosPath& directory, const dos::Drive::NameFilter& wanted,
                    const dos::Drive::EntryVisitor& visit) {
    drive_.ForEachEntry(directory, wanted, visit);
  }
  void NoteCreated(const DosPath& path) { drive_.NoteCreated(path); }
  void NoteRemoved(const DosPath& path) { drive_.NoteRemoved(path); }

  // The place of an entry to change (see dos::Drive::PlaceOf): 0,
  // or 75 when a directory of the path is a symbolic link, access to it is
  // refused or the path is none of the drive's files, 76 when a directory
  // is missing or no directory.
  int PlaceOf(const std::string& host_path, EntryPlace& place);

  const std::string& host_root() const { return drive_.host_root(); }
  dos::Drive& dos_drive() { return drive_; }

 private:
  dos::Drive& drive_;
};

// The drive of this run.
Drive& RunDrive();

}  // namespace modscout::host
