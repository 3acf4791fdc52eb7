// The host's errno values mapped onto run-time error numbers.
#include "services/host_errors.h"

#include <cerrno>

#include "os/file.h"
#include "services/error_numbers.h"

namespace modscout::host {
namespace {

thread_local int g_last_error = 0;

// Notes the errno the user is told about: a refusal made by the host layer
// itself is told in the words of the matching errno.
void Note(int error) { g_last_error = error == os::kNotAnOrdinaryFile ? EINVAL : error; }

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

}  // namespace

int OpenInputError(int error) {
  Note(error);
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a socket, or a device without its driver
    case os::kNotAnOrdinaryFile:
      return kPathFileAccessError;
    case EWOULDBLOCK:  // another program holds a lease on the file
      return kPermissionDenied;
    default:  // missing file, no free handle, anything else
      return kFileNotFound;
  }
}

int OpenOutputError(int error) {
  // An open for writing follows no symbolic link: ELOOP is the entry itself.
  Note(error == ELOOP ? kOutputIsSymbolicLink : error);
  if (int hardware = HardwareError(error)) return hardware;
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
    case ENXIO:   // a FIFO nobody reads, a socket, a device without its driver
    case os::kNotAnOrdinaryFile:
    case os::kHasOtherLinks:
    case os::kOtherUsersFile:
      return kPathFileAccessError;
    case ETXTBSY:
    case EWOULDBLOCK:  // another program holds a lease on the file
      return kPermissionDenied;
    default:  // no room for an entry, no free handle, anything else
      return kTooManyFiles;
  }
}

int TransferError(int error) {
  Note(error);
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

int DirectoryError(int error) {
  // The walk to a file to change follows no symbolic link: ELOOP is one of
  // the directories on the way.
  Note(error == ELOOP ? kDirectoryIsSymbolicLink : error);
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

int RemoveError(int error) {
  Note(error);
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

int SizeError(int error) {
  Note(error);
  return kBadRecordNumber;
}

int LastHostError() { return g_last_error; }

}  // namespace modscout::host
