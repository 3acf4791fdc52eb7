// What the drive asks of the host's file system, as an interface: the
// program's drive uses the host's own (HostFileSystem); a test may put one
// in front of it to watch or change what the drive sees.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/directory.h"

namespace modscout::dos {

// What the host tells of an entry: the os layer's own record of it.
using HostStatus = os::EntryStatus;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Calls `take` for each visible name of a host directory ("." and ".."
  // and hidden names left out); nothing when it cannot be read. `ordinary`:
  // the directory told the entry an ordinary file as it was read.
  using NameTaker = std::function<void(std::string_view name, bool ordinary)>;
  virtual void ListNames(const std::string& host_directory, const NameTaker& take) = 0;
  // What a host path names now, symbolic links followed; none when missing.
  virtual std::optional<HostStatus> Status(const std::string& host_path) = 0;
  // The entry itself: a symbolic link as itself.
  virtual std::optional<HostStatus> EntryStatus(const std::string& host_path) = 0;
  // Free space of the file system holding `host_path`, in bytes.
  virtual uint64_t FreeBytes(const std::string& host_path) = 0;
  // For each host path: Status, or where that is none, EntryStatus, all
  // looked up before any is used (in any order, and at once where the host
  // can).
  virtual void StatusOfEach(const std::vector<std::string>& host_paths,
                            std::vector<std::optional<HostStatus>>& statuses);
};

// The host's file system itself.
class HostFileSystem : public FileSystem {
 public:
  void ListNames(const std::string& host_directory, const NameTaker& take) override;
  std::optional<HostStatus> Status(const std::string& host_path) override;
  std::optional<HostStatus> EntryStatus(const std::string& host_path) override;
  uint64_t FreeBytes(const std::string& host_path) override;
  void StatusOfEach(const std::vector<std::string>& host_paths,
                    std::vector<std::optional<HostStatus>>& statuses) override;
};

}  // namespace modscout::dos
