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
    case ENXIO:  // a socket, or a device without its driver
      return kPathFileAccessError;
    case EWOULDBLOCK:  // another program holds a lease on the file
      return kPermissionDenied;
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
    case ELOOP:  // the entry is a symbolic link
    case ENXIO:  // a FIFO nobody reads, a socket, a device without its driver
      return kPathFileAccessError;
    case ETXTBSY:
    case EWOULDBLOCK:  // another program holds a lease on the file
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

int OpenRetrying(int directory, const std::string& name, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::openat(directory, name.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  return OpenRetrying(AT_FDCWD, path, flags, mode);
}

// A file that nobody may write is what a read-only file is here; the check
// is made by the program itself, since the super-user's open() would pass.
bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Every open is made with O_NONBLOCK, so that a FIFO or device cannot make
// it wait; what it opened is checked before anything else is done with it.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

// Refuses what the open let through but the caller does not take: anything
// but an ordinary file (or, with accept_fifo, a FIFO) and, when asked, a
// read-only file; closes the descriptor then. What is taken has O_NONBLOCK
// cleared again, so that a FIFO is read as a stream. Returns 0 with `info`
// filled, or the error number (a failing call's mapped by `open_error`).
int CheckOpened(int descriptor, int (*open_error)(int), bool accept_fifo, bool refuse_read_only,
                struct stat& info) {
  int error = 0;
  if (::fstat(descriptor, &info) != 0) {
    error = open_error(errno);
  } else if (!S_ISREG(info.st_mode) && !(accept_fifo && S_ISFIFO(info.st_mode))) {
    g_last_error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    error = kPathFileAccessError;
  } else if (refuse_read_only && IsReadOnly(info)) {
    g_last_error = EACCES;
    error = kPathFileAccessError;
  } else if (::fcntl(descriptor, F_SETFL, 0) != 0) {  // O_NONBLOCK was the only status flag
    error = open_error(errno);
  }
  if (error != 0) ::close(descriptor);
  return error;
}

int DirectoryError(int error) {
  g_last_error = error;
  if (int hardware = HardwareError(error)) return hardware;
  switch (error) {
    case EACCES:
    case EPERM:
    case ELOOP:
      return kPathFileAccessError;
    default:  // missing, no directory, anything else
      return kPathNotFound;
  }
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

DirectoryHandle::~DirectoryHandle() {
  if (is_open()) ::close(descriptor_);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

int DirectoryHandle::Open(const std::string& host_path) {
  *this = DirectoryHandle();
  descriptor_ = OpenRetrying(host_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return descriptor_ < 0 ? DirectoryError(errno) : 0;
}

int DirectoryHandle::OpenIn(int parent, const std::string& name) {
  *this = DirectoryHandle();
  descriptor_ = OpenRetrying(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor_ >= 0) return 0;
  const int error = errno;
  // A symbolic link is reported as no directory: tell it apart.
  struct stat info;
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return kPathFileAccessError;
  }
  return DirectoryError(error);
}

bool RemoveEntry(const EntryPlace& place) {
  return ::unlinkat(place.directory, place.name.c_str(), 0) == 0;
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

int HostFile::OpenForReading(const std::string& host_path, bool ordinary_only) {
  *this = HostFile();
  const int descriptor = OpenRetrying(host_path, O_RDONLY | kOpenFlags);
  if (descriptor < 0) return OpenInputError(errno);
  struct stat info;
  if (int error = CheckOpened(descriptor, OpenInputError, /*accept_fifo=*/!ordinary_only,
                              /*refuse_read_only=*/false, info)) {
    return error;
  }
  *this = HostFile(descriptor, S_ISREG(info.st_mode), info.st_size);
  return 0;
}

int HostFile::OpenForWriting(const EntryPlace& place, bool may_create, bool& created,
                             bool expect_missing) {
  *this = HostFile();
  created = false;
  // Without O_TRUNC: the old bytes stay until the caller cuts them. The
  // entry itself is opened, never what a symbolic link there names; a
  // create with O_EXCL follows no link either.
  const int flags = O_WRONLY | O_NOFOLLOW | kOpenFlags;
  const auto open = [&] { return OpenRetrying(place.directory, place.name, flags); };
  const auto create = [&] {
    const int made = OpenRetrying(place.directory, place.name, flags | O_CREAT | O_EXCL, 0666);
    created = made >= 0;
    return made;
  };
  const bool create_first = may_create && expect_missing;
  int descriptor = create_first ? -1 : open();
  if (descriptor < 0 && may_create && (create_first || errno == ENOENT)) {
    descriptor = create();
    // A file there all the same is opened like any existing one.
    if (descriptor < 0 && errno == EEXIST) descriptor = open();
  }
  if (descriptor < 0) return OpenOutputError(errno);
  struct stat info;
  if (int error = CheckOpened(descriptor, OpenOutputError, /*accept_fifo=*/false,
                              /*refuse_read_only=*/!created, info)) {
    return error;
  }
  *this = HostFile(descriptor, S_ISREG(info.st_mode), info.st_size);
  return 0;
}

int HostFile::OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                             bool expect_missing) {
  EntryPlace place;
  place.name = host_path;
  return OpenForWriting(place, may_create, created, expect_missing);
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

int HostFile::MoveToEnd() {
  return ::lseek(descriptor_, 0, SEEK_END) < 0 ? TransferError(errno) : 0;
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
