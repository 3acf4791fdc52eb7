// The host's errno values mapped onto run-time error numbers.
#include "services/errors/host_errors.h"

#include <cerrno>
#include <cstring>

#include "os/file.h"
#include "services/errors/error_numbers.h"

namespace modscout {
namespace {

// Conditions of the disk itself, whatever the operation.
int HardwareError(int error) {
  switch (error) {
    case EROFS:
      return kPermissionDenied;
    case ENOMEDIUM:
      return kDiskNotReady;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case EIO:
      return kDeviceIoError;
    default:
      return 0;
  }
}

// A FIFO, socket or device refused by an open is access refused, as for a
// directory: the name is there, but not as a file to read or write.
int OpenErrorNumber(int error) {
  if (os::IsSpecialFileRefusal(error)) return kPathFileAccessError;
  return HardwareError(error);
}

int OpenInputErrorNumber(int error) {
  if (int number = OpenErrorNumber(error)) return number;
  switch (error) {
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a socket or device put there since it was looked at
      return kPathFileAccessError;
    case EWOULDBLOCK:  // another program holds a lease on the file
      return kPermissionDenied;
    default:  // missing file, no free handle, anything else
      return kFileNotFound;
  }
}

int OpenOutputErrorNumber(int error) {
  if (int number = OpenErrorNumber(error)) return number;
  switch (error) {
    case ENOTDIR:
      return kPathNotFound;
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:   // the entry is a symbolic link
    case EEXIST:  // an entry where a new file was to be made
    case ENXIO:   // a FIFO nobody reads or a socket put there since it was looked at
    case dos::kHasOtherLinks:
    case dos::kOtherUsersFile:
      return kPathFileAccessError;
    case ETXTBSY:
    case EWOULDBLOCK:  // another program holds a lease on the file
      return kPermissionDenied;
    default:  // no room for an entry, no free handle, anything else
      return kTooManyFiles;
  }
}

int TransferErrorNumber(int error) {
  if (int hardware = HardwareError(error)) return hardware;
  if (os::LeavesNoRoom(error)) return kDiskFull;
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return kPathFileAccessError;
    default:
      return kDeviceIoError;
  }
}

int DirectoryErrorNumber(int error) {
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case EACCES:
    case EPERM:
    case ELOOP:  // a symbolic link where a directory was to be walked through
      return kPathFileAccessError;
    default:  // missing, no directory, anything else
      return kPathNotFound;
  }
}

int RemoveErrorNumber(int error) {
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return kPermissionDenied;
    default:  // no access, a directory or special file, anything else
      return kPathFileAccessError;
  }
}

// An open for writing, and the walk to a file to change, follow no symbolic
// link: ELOOP is the entry itself, or one of the directories on the way.
int ReasonErrorOf(Operation operation, int error) {
  if (error != ELOOP) return error;
  if (operation == Operation::kOpenOutput) return kOutputIsSymbolicLink;
  if (operation == Operation::kDirectory) return kDirectoryIsSymbolicLink;
  return error;
}

}  // namespace

int ErrorNumberOf(Operation operation, int error) {
  switch (operation) {
    case Operation::kOpenInput:
      return OpenInputErrorNumber(error);
    case Operation::kOpenOutput:
      return OpenOutputErrorNumber(error);
    case Operation::kTransfer:
      return TransferErrorNumber(error);
    case Operation::kDirectory:
      return DirectoryErrorNumber(error);
    case Operation::kRemove:
      return RemoveErrorNumber(error);
    case Operation::kSize:
      break;
  }
  return kBadRecordNumber;
}

int ErrorNumberOf(dos::NameError error) {
  switch (error) {
    case dos::NameError::kNone:
      return 0;
    case dos::NameError::kEmpty:
      return kBadFileNameOrNumber;
    case dos::NameError::kOtherDrive:
      return kDeviceUnavailable;
    case dos::NameError::kBadName:
      break;
  }
  return kBadFileName;
}

RunError HostError(Operation operation, int error, std::string_view subject, Where where) {
  return RunError(ErrorNumberOf(operation, error), where,
                  std::string(subject) + ": " + ReasonOf(ReasonErrorOf(operation, error)));
}

std::string ReasonOf(int host_errno) {
  constexpr std::string_view kNoLinks = "; modscout does not write through links";
  switch (host_errno) {
    case kOutputIsSymbolicLink:
      return std::string("is a symbolic link").append(kNoLinks);
    case kDirectoryIsSymbolicLink:
      return std::string("a directory on its way is a symbolic link").append(kNoLinks);
    case kOutputHasOtherLinks:
      return std::string("has other hard links").append(kNoLinks);
    case kOutputOfOtherUser:
      return "belongs to another user in a directory with the sticky bit; modscout does not "
             "write into other users' files";
    case os::kIsFifo:
      return "is a FIFO, not a regular file";
    case os::kIsSocket:
      return "is a socket, not a regular file";
    case os::kIsCharacterDevice:
      return "is a character device, not a regular file";
    case os::kIsBlockDevice:
      return "is a block device, not a regular file";
    case os::kNotAnOrdinaryFile:
      return "is not a regular file";
    default:
      return std::strerror(host_errno);
  }
}

}  // namespace modscout
