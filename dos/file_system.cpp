// The host's file system through the os layer.
#include "dos/file_system.h"

#include "os/directory.h"

namespace modscout::dos {
namespace {

std::optional<HostStatus> Converted(const std::optional<os::EntryStatus>& found) {
  if (!found) return std::nullopt;
  return HostStatus{found->is_directory, found->size, found->mtime, found->device, found->inode};
}

}  // namespace

void HostFileSystem::ListNames(const std::string& host_directory,
                               const std::function<void(std::string_view name)>& take) {
  os::ForEachVisibleName(host_directory, take);
}

std::optional<HostStatus> HostFileSystem::Status(const std::string& host_path) {
  return Converted(os::StatusOf(host_path));
}

std::optional<HostStatus> HostFileSystem::EntryStatus(const std::string& host_path) {
  return Converted(os::StatusOfEntry(host_path));
}

uint64_t HostFileSystem::FreeBytes(const std::string& host_path) {
  return os::FreeBytes(host_path);
}

}  // namespace modscout::dos
