// Host files through the POSIX byte-stream calls, with the host's errno
// values mapped onto run-time error numbers.
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "services/error_numbers.h"

namespace modscout::platform {
namespace {

thread_local int g_last_error = 0;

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

int OpenInputError(int error) {
  g_last_error = error;
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    default:  // missing file, no free handle, anything else
      return kFileNotFound;
  }
}

int OpenOutputError(int error) {
  g_last_error = error;
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case ENOTDIR:
      return kPathNotFound;
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case ETXTBSY:
      return kPermissionDenied;
    default:  // no room for an entry, no free handle, anything else
      return kTooManyFiles;
  }
}

int TransferError(int error) {
  g_last_error = error;
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return kPathFileAccessError;
    default:
      return kDeviceIoError;
  }
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// A file that nobody may write is what a read-only file is here; the check
// is made by the program itself, since the super-user's open() would pass.
bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Refuses a directory that open() let through and, when asked, a read-only
// file; closes the descriptor then. Returns 0 with `info` filled, or the
// error number (fstat's failure mapped by `open_error`).
int CheckOpened(int descriptor, int (*open_error)(int), bool refuse_read_only, struct stat& info) {
  int error = 0;
  if (::fstat(descriptor, &info) != 0) {
    error = open_error(errno);
  } else if (S_ISDIR(info.st_mode) || (refuse_read_only && IsReadOnly(info))) {
    g_last_error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    error = kPathFileAccessError;
  }
  if (error != 0) ::close(descriptor);
  return error;
}

FileIdentity IdentityOf(const struct stat& info) {
  constexpr int64_t kNanoseconds = 1000000000;
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.mode = static_cast<uint32_t>(info.st_mode);
  identity.size = static_cast<int64_t>(info.st_size);
  identity.modified_ns =
      static_cast<int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
  identity.changed_ns =
      static_cast<int64_t>(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec;
  return identity;
}

}  // namespace

int LastHostError() { return g_last_error; }

void WriteEveryByte(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

bool IdentifyPath(const std::string& host_path, FileIdentity& identity) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

HostFile::~HostFile() {
  if (is_open()) ::close(descriptor_);
}

HostFile::HostFile(HostFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      regular_(other.regular_),
      size_at_open_(other.size_at_open_) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    regular_ = other.regular_;
    size_at_open_ = other.size_at_open_;
  }
  return *this;
}

int HostFile::OpenForReading(const std::string& host_path, bool without_waiting) {
  *this = HostFile();
  const int descriptor =
      OpenRetrying(host_path, O_RDONLY | O_CLOEXEC | (without_waiting ? O_NONBLOCK : 0));
  if (descriptor < 0) return OpenInputError(errno);
  struct stat info;
  if (int error = CheckOpened(descriptor, OpenInputError, /*refuse_read_only=*/false, info)) {
    return error;
  }
  *this = HostFile(descriptor, S_ISREG(info.st_mode), info.st_size);
  return 0;
}

int HostFile::OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                             bool expect_missing) {
  *this = HostFile();
  created = false;
  // Without O_TRUNC: the old bytes stay until the caller cuts them.
  const auto create = [&] {
    const int made = OpenRetrying(host_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = made >= 0;
    return made;
  };
  const bool create_first = may_create && expect_missing;
  int descriptor = create_first ? -1 : OpenRetrying(host_path, O_WRONLY | O_CLOEXEC);
  if (descriptor < 0 && may_create && (create_first || errno == ENOENT)) {
    descriptor = create();
    // A file there all the same is opened like any existing one.
    if (descriptor < 0 && errno == EEXIST)
      descriptor = OpenRetrying(host_path, O_WRONLY | O_CLOEXEC);
  }
  if (descriptor < 0) return OpenOutputError(errno);
  struct stat info;
  if (int error = CheckOpened(descriptor, OpenOutputError, /*refuse_read_only=*/!created, info)) {
    return error;
  }
  *this = HostFile(descriptor, S_ISREG(info.st_mode), info.st_size);
  return 0;
}

int HostFile::Read(char* buffer, size_t size, size_t& count) {
  ssize_t result;
  do {
    result = ::read(descriptor_, buffer, size);
  } while (result < 0 && errno == EINTR);
  count = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? TransferError(errno) : 0;
}

int HostFile::Write(const char* data, size_t size, size_t& written) {
  ssize_t result;
  do {
    result = ::write(descriptor_, data, size);
  } while (result < 0 && errno == EINTR);
  written = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? TransferError(errno) : 0;
}

int HostFile::CutTo(int64_t length) {
  return ::ftruncate(descriptor_, static_cast<off_t>(length)) != 0 ? TransferError(errno) : 0;
}

int HostFile::Size(int64_t& size) const {
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) {
    g_last_error = errno;
    return kBadRecordNumber;
  }
  size = info.st_size;
  return 0;
}

bool HostFile::Identify(FileIdentity& identity) const {
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

int HostFile::Close() {
  const int descriptor = std::exchange(descriptor_, -1);
  // After EINTR the descriptor is gone all the same on this host.
  if (::close(descriptor) != 0 && errno != EINTR) return TransferError(errno);
  return 0;
}

}  // namespace modscout::platform
