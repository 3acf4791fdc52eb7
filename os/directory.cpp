// Host directories through opendir, stat and statvfs.
#include "os/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "os/shortage.h"
#include "os/threads.h"

namespace modscout::os {
namespace {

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

void StatusOfEach(const std::vector<std::string>& host_paths,
                  std::vector<std::optional<EntryStatus>>& statuses) {
  // Below this many paths a thread costs more than it saves.
  constexpr size_t kPathsPerThread = 256;
  constexpr size_t kMostThreads = 4;
  statuses.assign(host_paths.size(), std::nullopt);
  std::atomic<size_t> next = 0;
  const auto look_up = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < host_paths.size();) {
      statuses[i] = StatusOf(host_paths[i]);
      if (!statuses[i]) statuses[i] = StatusOfEntry(host_paths[i]);
    }
  };
  const size_t wanted =
      std::min<size_t>({host_paths.size() / kPathsPerThread, kMostThreads - 1,
                        std::max<size_t>(std::thread::hardware_concurrency(), 1) - 1});
  // Fewer helpers, or none, leave more for this thread to look up.
  std::vector<std::thread> helpers;
  StartThreads(wanted, look_up, helpers);
  look_up();
  for (std::thread& helper : helpers) helper.join();
}

uint64_t FreeBytes(const std::string& host_path) {
  struct statvfs info;
  if (::statvfs(host_path.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace modscout::os
