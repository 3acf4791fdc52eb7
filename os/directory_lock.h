// An exclusive lock on a directory, taken on a descriptor of the directory
// itself, so that no file appears for it. Held until the lock is dropped or
// the process ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace modscout::os {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock on the directory at `host_path` without waiting: 0, or
  // EWOULDBLOCK when another open of it holds a lock, or the errno of the
  // failed open or lock.
  int Take(const std::string& host_path);
  bool held() const { return descriptor_ >= 0; }
  // Gives the lock back.
  void Drop();

  // The process holding a lock on the directory whose lock Take refused,
  // from the host's table of locks; 0 when it cannot be told.
  pid_t Holder() const;

 private:
  int descriptor_ = -1;
  // The directory Take last tried, as the lock table names it.
  unsigned long long device_major_ = 0;
  unsigned long long device_minor_ = 0;
  unsigned long long inode_ = 0;
};

// The command name of process `pid` as the host keeps it (at most 15 bytes,
// set from its program's file name or by the process itself), to name a
// lock's holder: 0, or the errno of reading it (ENOENT once it has ended).
int CommandNameOf(pid_t pid, std::string& name);

}  // namespace modscout::os
