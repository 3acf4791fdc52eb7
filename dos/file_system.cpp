// The host's file system through the os layer.
#include "dos/file_system.h"

#include "os/directory.h"

namespace modscout::dos {
void HostFileSystem::ListNames(const std::string& host_directory, const NameTaker& take) {
  os::ForEachVisibleName(host_directory, take);
}

std::optional<HostStatus> HostFileSystem::Status(const std::string& host_path) {
  return os::StatusOf(host_path);
}

std::optional<HostStatus> HostFileSystem::EntryStatus(const std::string& host_path) {
  return os::StatusOfEntry(host_path);
}

uint64_t HostFileSystem::FreeBytes(const std::string& host_path) {
  return os::FreeBytes(host_path);
}

void HostFileSystem::StatusOfEach(const std::vector<std::string>& host_paths,
                                  std::vector<std::optional<HostStatus>>& statuses) {
  os::StatusOfEach(host_paths, statuses);
}

void FileSystem::StatusOfEach(const std::vector<std::string>& host_paths,
                              std::vector<std::optional<HostStatus>>& statuses) {
  statuses.clear();
  for (const std::string& host_path : host_paths) {
    std::optional<HostStatus> status = Status(host_path);
    statuses.push_back(status ? status : EntryStatus(host_path));
  }
}

}  // namespace modscout::dos
