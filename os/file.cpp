// Host files through the POSIX byte-stream calls. Failures come back as
// the host's errno; what they mean to the program is for the caller to say.
#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/retry.h"
#include "os/shortage.h"

namespace modscout::os {
namespace {

// An open refused for want of descriptors or memory is tried once more when
// the process gave some back.
int OpenRetrying(int directory, const std::string& name, int flags, mode_t mode = 0) {
  const auto open = [&] {
    return RetryOnInterrupt([&] { return ::openat(directory, name.c_str(), flags, mode); });
  };
  const int descriptor = open();
  return descriptor < 0 && Relieved(errno) ? open() : descriptor;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  return OpenRetrying(AT_FDCWD, path, flags, mode);
}

// Every open of an existing file is made with O_NONBLOCK, so that a FIFO or device put in the
// place of the ordinary file seen just before cannot make it wait; what it opened is checked
// before anything else is done with it. An ordinary file's reads and writes never wait on the
// flag either way, so it stays.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

}  // namespace

int RefusalOfKind(uint32_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISLNK(mode)) return ELOOP;
  if (S_ISFIFO(mode)) return kIsFifo;
  if (S_ISSOCK(mode)) return kIsSocket;
  if (S_ISCHR(mode)) return kIsCharacterDevice;
  if (S_ISBLK(mode)) return kIsBlockDevice;
  return kNotAnOrdinaryFile;
}

namespace {

// Why the entry `name` in `directory` (fstatat's `flags`) is not to be
// opened, asked before the open: an open of a FIFO wakes a writer waiting
// for its reader, an open of a device runs its driver. 0 when it is an
// ordinary file, and when it cannot be told: the open then says why.
int RefusalBeforeOpen(int directory, const std::string& name, int flags) {
  struct stat info;
  if (::fstatat(directory, name.c_str(), &info, flags) != 0) return 0;
  return RefusalOfKind(info.st_mode);
}

}  // namespace

bool InStickyDirectory(const DirectoryEntry& entry) {
  if (entry.sticky >= 0) return entry.sticky != 0;
  struct stat directory;
  int result = 0;
  if (entry.directory != AT_FDCWD) {
    result = ::fstat(entry.directory, &directory);
  } else {
    const size_t slash = entry.name.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : entry.name.substr(0, slash);
    result = ::stat(parent.c_str(), &directory);
  }
  return result == 0 && (directory.st_mode & S_ISVTX) != 0;
}

namespace {

// Refuses what the open let through but the caller does not take: anything
// but an ordinary file (what was looked at before the open may have been
// replaced since); closes the descriptor then. Returns 0 with `info`
// filled, or the errno.
int CheckOpened(int descriptor, struct stat& info) {
  int error = 0;
  if (::fstat(descriptor, &info) != 0) {
    error = errno;
  } else if (int refusal = RefusalOfKind(info.st_mode)) {
    error = refusal;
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
  identity.owner = static_cast<uint32_t>(info.st_uid);
  identity.links = static_cast<uint64_t>(info.st_nlink);
  return identity;
}

}  // namespace

void WriteEveryByte(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        RetryOnInterrupt([&] { return ::write(descriptor, bytes.data(), bytes.size()); });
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
  return descriptor_ < 0 ? errno : 0;
}

int DirectoryHandle::OpenIn(int parent, const std::string& name) {
  *this = DirectoryHandle();
  descriptor_ = OpenRetrying(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor_ >= 0) return 0;
  const int error = errno;
  // A symbolic link is reported as no directory: tell it apart.
  struct stat info;
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return ELOOP;
  }
  return error;
}

int RemoveEntry(const DirectoryEntry& entry) {
  return ::unlinkat(entry.directory, entry.name.c_str(), 0) == 0 ? 0 : errno;
}

bool IsSpecialFileRefusal(int error) {
  switch (error) {
    case kIsFifo:
    case kIsSocket:
    case kIsCharacterDevice:
    case kIsBlockDevice:
    case kNotAnOrdinaryFile:
      return true;
    default:
      return false;
  }
}

int64_t ClockNanoseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool IsOrdinaryFile(const FileIdentity& identity) { return S_ISREG(identity.mode); }

bool IsStickyDirectory(int directory) {
  struct stat info;
  return ::fstat(directory, &info) == 0 && (info.st_mode & S_ISVTX) != 0;
}

uint32_t ThisUser() {
  // The program never changes the user it acts for.
  static const uint32_t user = static_cast<uint32_t>(::geteuid());
  return user;
}

int IdentifyEntry(const DirectoryEntry& entry, FileIdentity& identity) {
  struct stat info;
  if (::fstatat(entry.directory, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  identity = IdentityOf(info);
  return 0;
}

bool LeavesNoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

unsigned CreationMask() {
  // The kernel tells it in the process's status, without the mask being
  // changed even for a moment (another thread could create a file then).
  char status[4096];
  const int descriptor = OpenRetrying("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    const ssize_t size =
        RetryOnInterrupt([&] { return ::read(descriptor, status, sizeof status - 1); });
    ::close(descriptor);
    if (size > 0) {
      status[size] = '\0';
      if (const char* line = std::strstr(status, "\nUmask:")) {
        return static_cast<unsigned>(std::strtoul(line + 7, nullptr, 8)) & 0777;
      }
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

bool IdentifyPath(const std::string& host_path, FileIdentity& identity) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

File::~File() {
  if (is_open()) ::close(descriptor_);
}

File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      regular_(other.regular_),
      size_at_open_(other.size_at_open_),
      identity_at_open_(other.identity_at_open_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    regular_ = other.regular_;
    size_at_open_ = other.size_at_open_;
    identity_at_open_ = other.identity_at_open_;
  }
  return *this;
}

int File::OpenForReading(const std::string& host_path, bool listed_ordinary) {
  *this = File();
  if (!listed_ordinary) {
    if (int refusal = RefusalBeforeOpen(AT_FDCWD, host_path, /*flags=*/0)) return refusal;
  }
  const int descriptor = OpenRetrying(host_path, O_RDONLY | kOpenFlags);
  if (descriptor < 0) {
    // What stands there now, for the reason in the user's words.
    const int error = errno;
    if (int refusal = listed_ordinary ? RefusalBeforeOpen(AT_FDCWD, host_path, 0) : 0) {
      return refusal;
    }
    return error;
  }
  struct stat info;
  if (int error = CheckOpened(descriptor, info)) return error;
  *this = File(descriptor, S_ISREG(info.st_mode), info.st_size, IdentityOf(info));
  return 0;
}

int File::OpenForWriting(const DirectoryEntry& entry, bool may_create, bool& created,
                         bool expect_missing, const WritingOptions& options) {
  *this = File();
  created = false;
  // Without O_TRUNC: the old bytes stay until the caller cuts them. The
  // entry itself is opened, never what a symbolic link there names; a
  // create with O_EXCL follows no link either.
  const int flags = (options.readable ? O_RDWR : O_WRONLY) | O_NOFOLLOW | kOpenFlags;
  // An existing entry is looked at first: a special file is never opened.
  int refusal = 0;
  const auto open = [&] {
    if (!options.listed_ordinary) {
      refusal = RefusalBeforeOpen(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW);
      if (refusal != 0) return -1;
    }
    int opened = -1;
    if (!options.readable) {
      opened = OpenRetrying(entry.directory, entry.name, flags);
    } else {
      // Looking at the bytes leaves the access time alone, where this user
      // may ask for that (the owner may).
      opened = OpenRetrying(entry.directory, entry.name, flags | O_NOATIME);
      if (opened < 0 && errno == EPERM) opened = OpenRetrying(entry.directory, entry.name, flags);
    }
    if (opened < 0 && options.listed_ordinary && errno != ENOENT) {
      // What stands there now, for the reason in the user's words.
      const int error = errno;
      refusal = RefusalBeforeOpen(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW);
      errno = error;
    }
    return opened;
  };
  // A file made here is known: an empty ordinary file, which this process
  // may write whatever its permissions. Nothing can make its open wait.
  const auto create = [&] {
    const int made =
        OpenRetrying(entry.directory, entry.name,
                     O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, options.create_mode);
    created = made >= 0;
    return made;
  };
  const bool create_first = may_create && expect_missing;
  int descriptor = create_first ? -1 : open();
  if (descriptor < 0 && refusal == 0 && may_create && (create_first || errno == ENOENT)) {
    descriptor = create();
    // A file there all the same is opened like any existing one.
    if (descriptor < 0 && errno == EEXIST) descriptor = open();
  }
  if (descriptor < 0) return refusal != 0 ? refusal : errno;
  if (created) {
    *this = File(descriptor, /*regular=*/true, /*size_at_open=*/0);
    return 0;
  }
  struct stat info;
  if (int error = CheckOpened(descriptor, info)) return error;
  *this = File(descriptor, S_ISREG(info.st_mode), info.st_size, IdentityOf(info));
  return 0;
}

int File::CreateNew(const DirectoryEntry& entry) {
  *this = File();
  const int descriptor = OpenRetrying(entry.directory, entry.name,
                                      O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0) return errno;
  *this = File(descriptor, /*regular=*/true, /*size_at_open=*/0);
  return 0;
}

int File::OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                         bool expect_missing) {
  DirectoryEntry entry;
  entry.name = host_path;
  return OpenForWriting(entry, may_create, created, expect_missing);
}

int File::OpenEntryForReading(const DirectoryEntry& entry) {
  *this = File();
  if (int refusal = RefusalBeforeOpen(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW)) {
    return refusal;
  }
  const int descriptor =
      OpenRetrying(entry.directory, entry.name, O_RDONLY | O_NOFOLLOW | kOpenFlags);
  if (descriptor < 0) return errno;
  struct stat info;
  if (int error = CheckOpened(descriptor, info)) return error;
  *this = File(descriptor, S_ISREG(info.st_mode), info.st_size, IdentityOf(info));
  return 0;
}

int File::Duplicate(File& copy) const {
  copy = File();
  int descriptor = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0 && Relieved(errno)) descriptor = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return errno;
  copy = File(descriptor, regular_, size_at_open_, identity_at_open_);
  return 0;
}

int File::Read(char* buffer, size_t size, size_t& count) {
  const ssize_t result = RetryOnInterrupt([&] { return ::read(descriptor_, buffer, size); });
  count = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int File::Write(const char* data, size_t size, size_t& written) {
  const ssize_t result = RetryOnInterrupt([&] { return ::write(descriptor_, data, size); });
  written = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int File::ReadOnceAt(char* buffer, size_t size, int64_t offset, size_t& count) {
  const ssize_t result = RetryOnInterrupt(
      [&] { return ::pread(descriptor_, buffer, size, static_cast<off_t>(offset)); });
  count = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int File::Write(const char* first, size_t first_size, const char* second, size_t second_size,
                size_t& written) {
  iovec pieces[2] = {{const_cast<char*>(first), first_size},
                     {const_cast<char*>(second), second_size}};
  const ssize_t result = RetryOnInterrupt([&] { return ::writev(descriptor_, pieces, 2); });
  written = result > 0 ? static_cast<size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int File::ReadAt(char* buffer, size_t size, int64_t offset, size_t& count) {
  count = 0;
  while (count < size) {
    const ssize_t result = RetryOnInterrupt([&] {
      return ::pread(descriptor_, buffer + count, size - count,
                     static_cast<off_t>(offset + static_cast<int64_t>(count)));
    });
    if (result < 0) return errno;
    if (result == 0) break;
    count += static_cast<size_t>(result);
  }
  return 0;
}

int File::NarrowPermissions(unsigned allowed) {
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return errno;
  const mode_t going = info.st_mode & 0666 & ~static_cast<mode_t>(allowed);
  if (going == 0) return 0;
  return ::fchmod(descriptor_, info.st_mode & 07777 & ~going) != 0 ? errno : 0;
}

int File::Truncate(int64_t length) {
  return ::ftruncate(descriptor_, static_cast<off_t>(length)) != 0 ? errno : 0;
}

int File::MoveToEnd() { return ::lseek(descriptor_, 0, SEEK_END) < 0 ? errno : 0; }

int File::Size(int64_t& size) const {
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return errno;
  size = info.st_size;
  return 0;
}

bool File::Identify(FileIdentity& identity) const {
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

int File::Close() {
  const int descriptor = std::exchange(descriptor_, -1);
  // After EINTR the descriptor is gone all the same on this host.
  if (::close(descriptor) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace modscout::os
