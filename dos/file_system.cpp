// The host's file system through the os layer.
#include "dos/file_system.h"

#include "os/directory.h"
#include "os/status_queue.h"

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

namespace {

// The names looked up on the host's helper threads.
class HostLookups : public FileSystem::Lookups {
 public:
  explicit HostLookups(const std::string& host_directory) : queue_(host_directory) {}
  bool Full() const override { return queue_.Full(); }
  void Add(std::string_view name) override { queue_.Add(name); }
  std::optional<HostStatus> Take() override { return queue_.Take(); }

 private:
  os::StatusQueue queue_;
};

// One name at a time, looked up as it is taken.
class OneByOne : public FileSystem::Lookups {
 public:
  OneByOne(FileSystem& host, const std::string& host_directory)
      : host_(host), directory_(host_directory) {
    // Add joins directory and name by plain appending, so the directory must end in a slash:
    // "/srv" becomes "/srv/", while "/" stays as it is.
    if (directory_.empty() || directory_.back() != '/') directory_ += '/';
  }
  bool Full() const override { return held_; }
  // Holds a single name: a second Add before Take would overwrite the first, which Full guards
  // against.
  void Add(std::string_view name) override {
    path_.assign(directory_).append(name);
    held_ = true;
  }
  std::optional<HostStatus> Take() override {
    held_ = false;
    std::optional<HostStatus> status = host_.Status(path_);
    // A symbolic link whose target is gone has no Status, so the link itself answers; none from
    // both means no entry was found.
    return status ? status : host_.EntryStatus(path_);
  }

 private:
  // Not owned: the file system must outlive these lookups.
  FileSystem& host_;
  std::string directory_;
  std::string path_;
  bool held_ = false;
};

}  // namespace

// The queue never calls this object's Status or EntryStatus, so overriding those in a derived
// class does not change what these lookups return.
std::unique_ptr<FileSystem::Lookups> HostFileSystem::LookUpEach(const std::string& host_directory) {
  return std::make_unique<HostLookups>(host_directory);
}

std::unique_ptr<FileSystem::Lookups> FileSystem::LookUpEach(const std::string& host_directory) {
  // Passing *this sends each lookup through the derived class's own Status and EntryStatus.
  return std::make_unique<OneByOne>(*this, host_directory);
}

}  // namespace modscout::dos
