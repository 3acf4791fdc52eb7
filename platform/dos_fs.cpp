// Drive C: on the host: DOS name resolution and the 8.3 view of host
// directories. Each directory's name map is built once, on first use, and
// then kept current by NoteCreated and NoteRemoved.
#include "platform/dos_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace modscout::platform {
namespace {

constexpr size_t kMaxBaseLength = 8;
constexpr size_t kMaxExtensionLength = 3;
constexpr size_t kMaxPathTextLength = 129;
constexpr size_t kAliasBaseLength = 6;

constexpr int kBadFileNameOrNumber = 52;
constexpr int kBadFileName = 64;
constexpr int kDeviceUnavailable = 68;

// Characters that a DOS name refuses outright.
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToUpper(c);
  return result;
}

// A character that may stand in a stored DOS name: printable ASCII, no
// blank, no small letter, none of the refused characters, separators, dot
// or wildcards.
bool IsNameCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code <= 0x20 || code >= 0x7F) return false;
  if (c >= 'a' && c <= 'z') return false;
  if (IsRefused(c) || IsSeparator(c) || IsWildcard(c) || c == '.') return false;
  return true;
}

bool AllNameCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// One component of a DOS name, already upper-cased, checked and cut to 8.3.
// Returns 0 or the error number.
int NormaliseComponent(std::string_view raw, bool wildcards_allowed, std::string& out) {
  for (char c : raw) {
    if (IsRefused(c)) return kBadFileName;
    if (IsWildcard(c) && !wildcards_allowed) return kBadFileName;
  }
  const std::string upper = UpperCased(raw);
  const size_t dot = upper.find('.');
  std::string base = upper.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
  // A name the host view could never show: no base, a second dot, blanks,
  // control or non-ASCII characters.
  if (base.empty() || extension.find('.') != std::string::npos) return kBadFileName;
  auto acceptable = [](char c) { return IsNameCharacter(c) || IsWildcard(c); };
  if (!std::all_of(base.begin(), base.end(), acceptable) ||
      !std::all_of(extension.begin(), extension.end(), acceptable)) {
    return kBadFileName;
  }
  base.resize(std::min(base.size(), kMaxBaseLength));
  extension.resize(std::min(extension.size(), kMaxExtensionLength));
  out = extension.empty() ? base : base + "." + extension;
  return 0;
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool StatFollowing(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0;
}

// "NAME.EXT" split into its two fields.
std::pair<std::string_view, std::string_view> SplitDosName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The valid characters of `text`, upper-cased, at most `limit` of them.
std::string ValidCharacters(std::string_view text, size_t limit) {
  std::string result;
  for (char c : text) {
    if (result.size() == limit) break;
    const char upper = ToUpper(c);
    if (IsNameCharacter(upper)) result += upper;
  }
  return result;
}

// The part of BASE~N.EXT before the tilde: the base, shortened so that the
// tilde and N fit eight characters. Empty optional when N cannot fit.
std::optional<std::string> AliasStem(const std::string& base, unsigned number) {
  const size_t suffix_length = 1 + std::to_string(number).size();
  if (suffix_length > kMaxBaseLength) return std::nullopt;
  return base.substr(0, std::min(base.size(), kMaxBaseLength - suffix_length));
}

std::string MakeAlias(const std::string& stem, unsigned number, const std::string& extension) {
  std::string alias = stem + "~" + std::to_string(number);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

// The DOS names of one host directory.
struct DirectoryNames {
  std::unordered_map<std::string, std::string> host_by_dos;
};

std::vector<std::string> ReadVisibleHostNames(const std::string& host_directory) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(host_directory.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden names
    names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return names;
}

// Gives every host name its DOS name: its own in capitals when that is a
// valid 8.3 name not yet taken, otherwise a BASE~N.EXT alias. Host-name
// byte order decides who wins a case twin and how aliases are numbered.
void AssignDosNames(std::vector<std::string> host_names, DirectoryNames& names) {
  std::sort(host_names.begin(), host_names.end());
  auto& map = names.host_by_dos;
  map.reserve(host_names.size());
  std::vector<const std::string*> need_alias;
  for (const std::string& host : host_names) {
    std::string upper = UpperCased(host);
    if (IsValidDosName(upper) && map.find(upper) == map.end()) {
      map.emplace(std::move(upper), host);
    } else {
      need_alias.push_back(&host);
    }
  }
  // The next number to try for each BASE and EXT. Shortened bases of
  // different groups can meet (ABCDE~10 stands for ABCDEF and for ABCDE), so
  // each stem also keeps the number above the last alias it gave: N never
  // goes back below it, which keeps one probe per entry in a directory of
  // many similar long names.
  std::unordered_map<std::string, unsigned> group_next;
  std::unordered_map<std::string, unsigned> stem_next;
  for (const std::string* host : need_alias) {
    const size_t dot = host->rfind('.');
    const std::string_view whole(*host);
    const std::string base = ValidCharacters(whole.substr(0, dot), kAliasBaseLength);
    const std::string extension =
        dot == std::string::npos ? "" : ValidCharacters(whole.substr(dot + 1), kMaxExtensionLength);
    unsigned& number = group_next.try_emplace(base + "." + extension, 1).first->second;
    for (;;) {
      const std::optional<std::string> stem = AliasStem(base, number);
      if (!stem) break;  // no number left that fits: the entry stays unseen
      unsigned& stem_number = stem_next.try_emplace(*stem + "." + extension, 1).first->second;
      if (number < stem_number) {
        number = stem_number;  // may change the stem's length: look again
        continue;
      }
      std::string alias = MakeAlias(*stem, number, extension);
      if (map.find(alias) != map.end()) {  // a visible name holds it
        ++number;
        continue;
      }
      map.emplace(std::move(alias), *host);
      stem_number = ++number;
      break;
    }
  }
}

// Listing order: by base name, then by extension.
bool DosNameLess(std::string_view a, std::string_view b) {
  const auto [a_base, a_extension] = SplitDosName(a);
  const auto [b_base, b_extension] = SplitDosName(b);
  return std::tie(a_base, a_extension) < std::tie(b_base, b_extension);
}

std::string HostCurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

std::string DosPath::Text() const {
  std::string text = "C:\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  return text;
}

DosPath DosPath::Parent() const {
  DosPath parent = *this;
  if (!parent.components.empty()) parent.components.pop_back();
  return parent;
}

std::string_view DosPath::Leaf() const {
  if (components.empty()) return {};
  return components.back();
}

int ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards) {
  if (name.empty()) return kBadFileNameOrNumber;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (ToUpper(rest[0]) != 'C') return kDeviceUnavailable;
    rest.remove_prefix(2);
  }
  // The current directory is the root, so relative and absolute names both
  // start there. Empty components (doubled separators) add nothing.
  std::vector<std::string_view> raw_components;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) raw_components.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  DosPath resolved;
  for (size_t i = 0; i < raw_components.size(); ++i) {
    const std::string_view raw = raw_components[i];
    if (raw == ".") continue;
    if (raw == "..") {
      if (resolved.components.empty()) return kBadFileName;
      resolved.components.pop_back();
      continue;
    }
    std::string component;
    const bool last = i + 1 == raw_components.size();
    if (int error = NormaliseComponent(raw, allow_wildcards && last, component)) return error;
    resolved.components.push_back(std::move(component));
  }
  if (resolved.Text().size() > kMaxPathTextLength) return kBadFileName;
  path = std::move(resolved);
  return 0;
}

bool IsValidDosName(std::string_view name) {
  const auto [base, extension] = SplitDosName(name);
  if (base.empty() || base.size() > kMaxBaseLength) return false;
  if (extension.size() > kMaxExtensionLength) return false;
  if (name.find('.') != std::string_view::npos && extension.empty()) return false;  // "NAME."
  return AllNameCharacters(base) && AllNameCharacters(extension);
}

struct DosFileSystem::Impl {
  // Name maps by host directory path, built on first use.
  std::unordered_map<std::string, std::unique_ptr<DirectoryNames>> directories;

  DirectoryNames& NamesOf(const std::string& host_directory) {
    auto& slot = directories[host_directory];
    if (!slot) {
      slot = std::make_unique<DirectoryNames>();
      AssignDosNames(ReadVisibleHostNames(host_directory), *slot);
    }
    return *slot;
  }

  DirectoryNames* BuiltNamesOf(const std::string& host_directory) {
    const auto it = directories.find(host_directory);
    return it == directories.end() ? nullptr : it->second.get();
  }

  // The name map of `directory` when it and every map above it are already
  // built; nullptr when any is not (nothing to keep current then).
  DirectoryNames* BuiltNamesAt(const std::string& host_root, const DosPath& directory) {
    std::string host = host_root;
    for (const std::string& component : directory.components) {
      DirectoryNames* names = BuiltNamesOf(host);
      if (names == nullptr) return nullptr;
      const auto it = names->host_by_dos.find(component);
      if (it == names->host_by_dos.end()) return nullptr;
      host = JoinHostPath(host, it->second);
    }
    return BuiltNamesOf(host);
  }
};

DosFileSystem::DosFileSystem(std::string host_root)
    : host_root_(std::move(host_root)), impl_(std::make_unique<Impl>()) {}

DosFileSystem::~DosFileSystem() = default;

DosFileSystem& DosFileSystem::Current() {
  static DosFileSystem drive(HostCurrentDirectory());
  return drive;
}

HostLocation DosFileSystem::Locate(const DosPath& path) {
  if (path.components.empty()) return {Found::kDirectory, host_root_};
  std::string directory = host_root_;
  const size_t leaf_index = path.components.size() - 1;
  for (size_t i = 0; i < leaf_index; ++i) {
    const auto& names = impl_->NamesOf(directory).host_by_dos;
    const auto it = names.find(path.components[i]);
    if (it == names.end()) return {Found::kPathMissing, {}};
    std::string next = JoinHostPath(directory, it->second);
    struct stat info;
    if (!StatFollowing(next, info) || !S_ISDIR(info.st_mode)) return {Found::kPathMissing, {}};
    directory = std::move(next);
  }
  const std::string& leaf = path.components[leaf_index];
  const auto& names = impl_->NamesOf(directory).host_by_dos;
  const auto it = names.find(leaf);
  if (it == names.end()) return {Found::kMissing, JoinHostPath(directory, leaf)};
  std::string host_path = JoinHostPath(directory, it->second);
  struct stat info;
  if (!StatFollowing(host_path, info)) return {Found::kMissing, std::move(host_path)};
  return {S_ISDIR(info.st_mode) ? Found::kDirectory : Found::kFile, std::move(host_path)};
}

std::vector<DosEntry> DosFileSystem::List(const DosPath& directory) {
  std::vector<DosEntry> entries;
  const HostLocation location = Locate(directory);
  if (location.found != Found::kDirectory) return entries;
  const auto& names = impl_->NamesOf(location.host_path).host_by_dos;
  entries.reserve(names.size());
  for (const auto& [dos_name, host_name] : names) {
    const std::string host_path = JoinHostPath(location.host_path, host_name);
    struct stat info;
    // A dangling link still shows, as itself; a vanished entry does not.
    if (!StatFollowing(host_path, info) && ::lstat(host_path.c_str(), &info) != 0) continue;
    DosEntry entry;
    entry.dos_name = dos_name;
    entry.host_name = host_name;
    entry.is_directory = S_ISDIR(info.st_mode);
    entry.size = entry.is_directory ? 0 : static_cast<uint64_t>(info.st_size);
    entry.mtime = static_cast<int64_t>(info.st_mtime);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const DosEntry& a, const DosEntry& b) {
    return DosNameLess(a.dos_name, b.dos_name);
  });
  return entries;
}

void DosFileSystem::NoteCreated(const DosPath& path) {
  if (path.components.empty()) return;
  DirectoryNames* names = impl_->BuiltNamesAt(host_root_, path.Parent());
  if (names == nullptr) return;
  // A file created under a name that matched no entry carries that name.
  const std::string leaf(path.Leaf());
  names->host_by_dos.try_emplace(leaf, leaf);
}

void DosFileSystem::NoteRemoved(const DosPath& path) {
  if (path.components.empty()) return;
  if (DirectoryNames* names = impl_->BuiltNamesAt(host_root_, path.Parent())) {
    names->host_by_dos.erase(std::string(path.Leaf()));
  }
}

uint64_t DosFileSystem::FreeBytes() {
  struct statvfs info;
  if (::statvfs(host_root_.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace modscout::platform
