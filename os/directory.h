// Host directories and the entries in them: listing names, what a path
// names now, and the free space of the file system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace modscout::os {

// Calls `take` for each name in a host directory except "." and ".." and
// the hidden names (those starting with a dot); nothing when it cannot be
// read. `ordinary` says the directory itself told the entry an ordinary
// file (not a link, directory or special file) as it was read.
void ForEachVisibleName(const std::string& host_directory,
                        const std::function<void(std::string_view name, bool ordinary)>& take);

struct EntryStatus {
  bool is_directory = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // last change, seconds since the epoch
  uint64_t device = 0;
  uint64_t inode = 0;
};

// What `host_path` names now, symbolic links followed; none when missing.
std::optional<EntryStatus> StatusOf(const std::string& host_path);
// The entry itself: a symbolic link as itself.
std::optional<EntryStatus> StatusOfEntry(const std::string& host_path);

// What `name` in the directory open as descriptor `directory` names now,
// links followed, or where nothing is found so, the entry itself (a
// dangling link); none when missing. AT_FDCWD takes `name` as a path.
std::optional<EntryStatus> StatusOrEntryAt(int directory, const char* name);

// Free space of the file system holding `host_path`, in bytes; 0 when it
// cannot be told.
uint64_t FreeBytes(const std::string& host_path);

}  // namespace modscout::os
