// Drive C: on the host: the 8.3 view of host directories. Each directory's
// name map is built once, on first use, and then kept current by
// NoteCreated and NoteRemoved. The maps stay small (about 16 bytes a name)
// for directories of a hundred thousand entries.
#include "dos/drive.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

#include "dos/alias_table.h"

namespace modscout::dos {
namespace {

// Writes directory/name into `path`, reusing its storage.
void JoinHostPath(const std::string& directory, std::string_view name, std::string& path) {
  const size_t slash = directory.empty() || directory.back() != '/' ? 1 : 0;
  path.resize(directory.size() + slash + name.size());
  char* at = path.data();
  std::memcpy(at, directory.data(), directory.size());
  at += directory.size();
  if (slash != 0) *at++ = '/';
  std::memcpy(at, name.data(), name.size());
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path;
  JoinHostPath(directory, name, path);
  return path;
}

// What the host tells of an entry, as the entry shows it: a directory has no size.
void TakeStatus(const HostStatus& status, DosEntry& entry) {
  entry.is_directory = status.is_directory;
  entry.size = entry.is_directory ? 0 : status.size;
  entry.mtime = status.mtime;
  entry.device = status.device;
  entry.inode = status.inode;
}

HostFileSystem& TheHostFileSystem() {
  static HostFileSystem host;
  return host;
}

}  // namespace

struct Drive::Impl {
  explicit Impl(FileSystem& host_in) : host(host_in) {}

  FileSystem& host;
  // Name maps by host directory path, built on first use.
  std::unordered_map<std::string, std::unique_ptr<DirectoryNames>> directories;
  // The start directory, opened at the first change of an entry, and
  // whether it has the sticky bit then.
  os::DirectoryHandle root;
  int root_sticky = -1;

  // The root's map, once built: nearly every name is in the root.
  DirectoryNames* root_names = nullptr;

  DirectoryNames& NamesOf(const std::string& host_root, const std::string& host_directory) {
    const bool is_root = host_directory == host_root;
    if (is_root && root_names != nullptr) return *root_names;
    auto& slot = directories[host_directory];
    if (!slot) {
      slot = std::make_unique<DirectoryNames>();
      DirectoryNames& names = *slot;
      AssignDosNames(
          [&](const auto& take) {
            host.ListNames(host_directory, [&](std::string_view name, bool ordinary) {
              if (!ordinary) names.not_told_ordinary.emplace(name);
              take(name);
            });
          },
          names);
    }
    if (is_root) root_names = slot.get();
    return *slot;
  }

  DirectoryNames* BuiltNamesOf(const std::string& host_directory) {
    const auto it = directories.find(host_directory);
    return it == directories.end() ? nullptr : it->second.get();
  }

  // The name map of the directory that holds `path`'s leaf when it and
  // every map above it are already built; nullptr when any is not (nothing
  // to keep current then).
  DirectoryNames* BuiltNamesOfParent(const std::string& host_root, const DosPath& path) {
    const size_t depth = path.components.size() - 1;
    if (depth == 0) return root_names != nullptr ? root_names : BuiltNamesOf(host_root);
    std::string host = host_root;
    for (size_t i = 0; i < depth; ++i) {
      const std::string& component = path.components[i];
      DirectoryNames* names = BuiltNamesOf(host);
      if (names == nullptr) return nullptr;
      const std::optional<std::string> host_name = names->HostNameOf(component);
      if (!host_name) return nullptr;
      host = JoinHostPath(host, *host_name);
    }
    return BuiltNamesOf(host);
  }
};

Drive::Drive(std::string host_root, FileSystem* host)
    : host_root_(std::move(host_root)),
      impl_(std::make_unique<Impl>(host != nullptr ? *host : TheHostFileSystem())) {}

Drive::~Drive() = default;

HostLocation Drive::Locate(const DosPath& path, Use use) {
  HostLocation location = LocateByName(path, use);
  if (location.found != Found::kFile) return location;
  const std::optional<HostStatus> status = impl_->host.Status(location.host_path);
  if (!status) {
    location.found = Found::kMissing;
  } else if (status->is_directory) {
    location.found = Found::kDirectory;
  }
  return location;
}

HostLocation Drive::LocateByName(const DosPath& path, Use use) {
  HostLocation location;
  location.found = LocateByName(path, location.host_path, use);
  return location;
}

Found Drive::LocateByName(const DosPath& path, std::string& host_path, Use use,
                          bool* listed_ordinary) {
  if (listed_ordinary != nullptr) *listed_ordinary = false;
  if (path.components.empty()) {
    host_path = host_root_;
    return Found::kDirectory;
  }
  const size_t leaf_index = path.components.size() - 1;
  char text[kMaxNameText];
  // A name in the root, nearly every one, is joined to the root directly.
  const std::string* directory = &host_root_;
  std::string walked;
  for (size_t i = 0; i < leaf_index; ++i) {
    const std::optional<std::string_view> host_name =
        impl_->NamesOf(host_root_, *directory).HostNameOf(path.components[i], text);
    if (!host_name) {
      host_path.clear();
      return Found::kPathMissing;
    }
    std::string next = JoinHostPath(*directory, *host_name);
    const std::optional<HostStatus> status = impl_->host.Status(next);
    if (!status || !status->is_directory) {
      host_path.clear();
      return Found::kPathMissing;
    }
    walked = std::move(next);
    directory = &walked;
  }
  const std::string& leaf = path.components[leaf_index];
  const DirectoryNames& names = impl_->NamesOf(host_root_, *directory);
  std::optional<std::string_view> host_name = names.HostNameOf(leaf, text);
  if (host_name && use == Use::kChange && !IsOwnName(leaf, *host_name)) host_name.reset();
  if (host_name && listed_ordinary != nullptr) {
    *listed_ordinary = names.not_told_ordinary.empty() ||
                       !names.not_told_ordinary.contains(std::string(*host_name));
  }
  JoinHostPath(*directory, host_name ? *host_name : std::string_view(leaf), host_path);
  return host_name ? Found::kFile : Found::kMissing;
}

// Visits the entries of `directory` whose key `wanted` accepts, each looked
// up on the host as it comes.
template <typename KeyFilter>
void Drive::Walk(const DosPath& directory, const KeyFilter& wanted, const EntryVisitor& visit) {
  const HostLocation location = Locate(directory);
  if (location.found != Found::kDirectory) return;
  DirectoryNames& names = impl_->NamesOf(host_root_, location.host_path);
  // One entry, refilled for each name: a directory is never held whole.
  DosEntry entry;
  std::string host_path = location.host_path;
  if (host_path.empty() || host_path.back() != '/') host_path += '/';
  const size_t directory_length = host_path.size();
  names.dos_names.ForEach([&](const NameKey& key, uint32_t value) {
    if (!wanted(key)) return;
    char text[kMaxNameText];
    entry.dos_name.assign(text, TextOf(key, text));
    entry.host_name = names.HostName(key, value, text);
    host_path.resize(directory_length);
    host_path += entry.host_name;
    // A dangling link still shows, as itself; a vanished entry does not.
    std::optional<HostStatus> status = impl_->host.Status(host_path);
    if (!status) status = impl_->host.EntryStatus(host_path);
    if (!status) return;
    TakeStatus(*status, entry);
    visit(entry);
  });
}

// As Walk, the entries looked up ahead of their turn, many at once.
template <typename KeyFilter>
void Drive::WalkLookingAhead(const DosPath& directory, const KeyFilter& wanted,
                             const EntryVisitor& visit) {
  const HostLocation location = Locate(directory);
  if (location.found != Found::kDirectory) return;
  DirectoryNames& names = impl_->NamesOf(host_root_, location.host_path);
  const std::unique_ptr<FileSystem::Lookups> lookups = impl_->host.LookUpEach(location.host_path);
  // The names added and not yet visited, in their order.
  std::deque<NameEntry> pending;
  DosEntry entry;
  const auto visit_next = [&] {
    const NameEntry next = pending.front();
    pending.pop_front();
    // A dangling link still shows, as itself; a vanished entry does not.
    const std::optional<HostStatus> status = lookups->Take();
    if (!status) return;
    char text[kMaxNameText];
    entry.dos_name.assign(text, TextOf(next.key, text));
    entry.host_name = names.HostName(next.key, next.value, text);
    TakeStatus(*status, entry);
    visit(entry);
  };
  names.dos_names.ForEach([&](const NameKey& key, uint32_t value) {
    if (!wanted(key)) return;
    if (lookups->Full()) visit_next();
    char text[kMaxNameText];
    lookups->Add(names.HostName(key, value, text));
    pending.push_back({key, value});
  });
  while (!pending.empty()) visit_next();
}

namespace {

// Whether a name map key's 8.3 fields match `pattern`; a key's fields are
// its bytes with the zero padding as blanks.
auto Matching(std::string_view pattern) {
  return [pattern](const NameKey& key) {
    for (size_t i = 0; i < key.size(); ++i) {
      const char field = key[i] == '\0' ? ' ' : key[i];
      if (pattern[i] != '?' && pattern[i] != field) return false;
    }
    return true;
  };
}

}  // namespace

void Drive::ForEachMatchingEntry(const DosPath& directory, std::string_view pattern,
                                 const EntryVisitor& visit) {
  Walk(directory, Matching(pattern), visit);
}

void Drive::ListMatchingEntries(const DosPath& directory, std::string_view pattern,
                                const EntryVisitor& visit) {
  WalkLookingAhead(directory, Matching(pattern), visit);
}

void Drive::NoteCreated(const DosPath& path) {
  if (path.components.empty()) return;
  DirectoryNames* names = impl_->BuiltNamesOfParent(host_root_, path);
  if (names == nullptr) return;
  // A file created under a name that matched no entry, or only another
  // file's alias, carries that name; it is an ordinary file.
  if (const std::optional<NameKey> key = KeyOf(path.Leaf())) TakeOwnName(*key, *names);
  if (!names->not_told_ordinary.empty()) names->not_told_ordinary.erase(std::string(path.Leaf()));
}

void Drive::NoteRemoved(const DosPath& path) {
  if (path.components.empty()) return;
  DirectoryNames* names = impl_->BuiltNamesOfParent(host_root_, path);
  if (names == nullptr) return;
  if (const std::optional<NameKey> key = KeyOf(path.Leaf())) names->dos_names.Erase(*key);
}

int Drive::EntryOf(const std::string& host_path, os::DirectoryEntry& entry) {
  entry = os::DirectoryEntry();
  // Every host path of the drive is the start directory's path and the host
  // names below it, one per directory.
  std::string_view below(host_path);
  if (!below.starts_with(host_root_)) return EACCES;
  below.remove_prefix(host_root_.size());
  if (!host_root_.ends_with('/') && !below.starts_with('/')) return EACCES;
  while (below.starts_with('/')) below.remove_prefix(1);
  if (below.empty()) return EACCES;  // the start directory itself
  if (!impl_->root.is_open()) {
    if (int error = impl_->root.Open(host_root_)) return error;
    impl_->root_sticky = os::IsStickyDirectory(impl_->root.descriptor()) ? 1 : 0;
  }
  entry.directory = impl_->root.descriptor();
  entry.sticky = impl_->root_sticky;
  for (size_t slash = below.find('/'); slash != std::string_view::npos; slash = below.find('/')) {
    os::DirectoryHandle next;
    if (int error = next.OpenIn(entry.directory, std::string(below.substr(0, slash)))) return error;
    entry.walked = std::move(next);
    entry.directory = entry.walked.descriptor();
    entry.sticky = -1;
    below.remove_prefix(slash + 1);
  }
  entry.name = below;
  return 0;
}

std::optional<HostStatus> Drive::StatusOf(const std::string& host_path) {
  return impl_->host.Status(host_path);
}

uint64_t Drive::FreeBytes() { return impl_->host.FreeBytes(host_root_); }

}  // namespace modscout::dos
