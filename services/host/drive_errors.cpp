/*
 * Turns the outcomes of resolving a DOS name and of placing an entry into run-time errors.
 */
#include "services/host/drive_errors.h"

#include "services/common/error_numbers.h"

namespace modscout::host {

int ResolveDosName(std::string_view name, dos::DosPath& path, bool allow_wildcards) {
  switch (dos::ResolveDosName(name, path, allow_wildcards)) {
    case dos::NameError::kNone:
      return 0;
    case dos::NameError::kEmpty:
      return kBadFileNameOrNumber;
    case dos::NameError::kOtherDrive:
      return kDeviceUnavailable;
    case dos::NameError::kBadName:
      // Shares the return after the switch, which also answers for a value that no case lists.
      break;
  }
  return kBadFileName;
}

Failure PlaceOf(dos::Drive& drive, const std::string& host_path, os::EntryPlace& place) {
  return DirectoryError(drive.PlaceOf(host_path, place));
}

}  // namespace modscout::host
