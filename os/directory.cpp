// Host directories through opendir, stat and statvfs.
#include "os/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "os/shortage.h"

namespace modscout::os {
namespace {

// The time is kept in whole seconds, so two changes within one second look the same. Device and
// inode together tell whether two names lead to one file.
EntryStatus StatusFrom(const struct stat& info) {
  EntryStatus status;
  status.is_directory = S_ISDIR(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.mtime = static_cast<int64_t>(info.st_mtime);
  status.device = static_cast<uint64_t>(info.st_dev);
  status.inode = static_cast<uint64_t>(info.st_ino);
  return status;
}

}  // namespace

void ForEachVisibleName(const std::string& host_directory,
                        const std::function<void(std::string_view name, bool ordinary)>& take) {
  DIR* directory = ::opendir(host_directory.c_str());
  if (directory == nullptr && Relieved(errno)) directory = ::opendir(host_directory.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    // The name lasts only until the next readdir or the close, so `take` must copy what it keeps.
    // Some file systems give DT_UNKNOWN, so `ordinary` can be false for an ordinary file.
    take(std::string_view(entry->d_name), entry->d_type == DT_REG);
  }
  ::closedir(directory);
}

std::optional<EntryStatus> StatusOf(const std::string& host_path) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return std::nullopt;
  return StatusFrom(info);
}

std::optional<EntryStatus> StatusOfEntry(const std::string& host_path) {
  struct stat info;
  if (::lstat(host_path.c_str(), &info) != 0) return std::nullopt;
  return StatusFrom(info);
}

std::optional<EntryStatus> StatusOrEntryAt(int directory, const char* name) {
  struct stat info;
  if (::fstatat(directory, name, &info, 0) == 0) return StatusFrom(info);
  // For a dangling link the call above fails, and the status is then the link's own, with its own
  // inode and size.
  if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0) return StatusFrom(info);
  return std::nullopt;
}

uint64_t FreeBytes(const std::string& host_path) {
  struct statvfs info;
  if (::statvfs(host_path.c_str(), &info) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace modscout::os
