// What the drive asks of the host's file system, as an interface: the
// program's drive uses the host's own (HostFileSystem); a test may put one
// in front of it to watch or change what the drive sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // Lookups of the entries of one host directory, made ahead of their turn
  // where the host can: names are added, and for each in the order added
  // its Status is taken, or where that is none, its EntryStatus.
  class Lookups {
   public:
    virtual ~Lookups() = default;
    // As many names added as the lookups hold before one is taken.
    virtual bool Full() const = 0;
    // Only when not Full.
    virtual void Add(std::string_view name) = 0;
    // Only when a name added is not taken yet.
    virtual std::optional<HostStatus> Take() = 0;
  };
  // Here one at a time, each as it is taken.
  virtual std::unique_ptr<Lookups> LookUpEach(const std::string& host_directory);
};

// The host's file system itself.
class HostFileSystem : public FileSystem {
 public:
  void ListNames(const std::string& host_directory, const NameTaker& take) override;
  std::optional<HostStatus> Status(const std::string& host_path) override;
  std::optional<HostStatus> EntryStatus(const std::string& host_path) override;
  uint64_t FreeBytes(const std::string& host_path) override;
  // On helper threads, many at once.
  std::unique_ptr<Lookups> LookUpEach(const std::string& host_directory) override;
};

}  // namespace modscout::dos
