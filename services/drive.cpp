/*
 * Translates the outcomes of the DOS drive layer into run-time error numbers, for name resolution
 * and for finding the place of an entry to change.
 */
#include "services/drive.h"

#include "services/error_numbers.h"

namespace modscout::host {

int ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards) {
  switch (dos::ResolveDosName(name, path, allow_wildcards)) {
    case dos::NameError::kNone:
      return 0;
    case dos::NameError::kEmpty:
      return kBadFileNameOrNumber;
    case dos::NameError::kOtherDrive:
      return kDeviceUnavailable;
    case dos::NameError::kBadName:
      // Leaves the switch for the shared return below, which gives 64.
      break;
  }
  return kBadFileName;
}

int Drive::PlaceOf(const std::string& host_path, EntryPlace& place) {
  const int error = drive_.PlaceOf(host_path, place);
  return error == 0 ? 0 : DirectoryError(error);
}

}  // namespace modscout::host
