// The lock is flock(2) on a read-only descriptor of the directory; its
// holder is found in /proc/locks, which names each lock's process and the
// device and inode of its file, and its name in /proc/PID/comm.
#include "os/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/retry.h"

namespace modscout::os {

DirectoryLock::~DirectoryLock() { Drop(); }

void DirectoryLock::Drop() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int DirectoryLock::Take(const std::string& host_path) {
  Drop();
  const int descriptor = RetryOnInterrupt(
      [&] { return ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor < 0) return errno;
  struct stat info;
  if (::fstat(descriptor, &info) == 0) {
    device_major_ = major(info.st_dev);
    device_minor_ = minor(info.st_dev);
    inode_ = info.st_ino;
  }
  if (RetryOnInterrupt([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  descriptor_ = descriptor;
  return 0;
}

pid_t DirectoryLock::Holder() const {
  std::FILE* table = std::fopen("/proc/locks", "re");
  if (table == nullptr) return 0;
  pid_t holder = 0;
  char line[256];
  // "1: FLOCK  ADVISORY  WRITE 4711 fd:01:1234 0 EOF"; a waiter's line has
  // "->" after the number.
  while (holder == 0 && std::fgets(line, sizeof line, table) != nullptr) {
    char kind[16];
    long pid = 0;
    unsigned long long major_number = 0, minor_number = 0, inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %llx:%llx:%llu", kind, &pid, &major_number,
                    &minor_number, &inode) != 5) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") == 0 && major_number == device_major_ &&
        minor_number == device_minor_ && inode == inode_ && pid > 0) {
      holder = static_cast<pid_t>(pid);
    }
  }
  std::fclose(table);
  return holder;
}

int CommandNameOf(pid_t pid, std::string& name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const int descriptor =
      RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (descriptor < 0) return errno;
  char bytes[64];
  const ssize_t count = RetryOnInterrupt([&] { return ::read(descriptor, bytes, sizeof bytes); });
  const int error = count < 0 ? errno : 0;
  ::close(descriptor);
  if (error != 0) return error;
  // The name is followed by a line feed.
  name.assign(bytes, static_cast<size_t>(count));
  if (name.ends_with('\n')) name.pop_back();
  return 0;
}

}  // namespace modscout::os
