// Drive C: on the host: DOS name resolution and the 8.3 view of host
// directories. Each directory's name map is built once, on first use, and
// then kept current by NoteCreated and NoteRemoved. The maps stay small
// (about 16 bytes a name) for directories of a hundred thousand entries.
#include "platform/dos_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "services/error_numbers.h"

namespace modscout::platform {
namespace {

constexpr size_t kMaxBaseLength = 8;
constexpr size_t kMaxExtensionLength = 3;
constexpr size_t kMaxPathTextLength = 129;
constexpr size_t kAliasBaseLength = 6;

// Characters that a DOS name refuses outright.
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

// An 8.3 name as its two fields padded with zero bytes: the base in bytes 0
// to 7, the extension in 8 to 10. Compared byte by byte, keys are in
// listing order: by base name, then by extension, a shorter field first.
using NameKey = std::array<char, kMaxBaseLength + kMaxExtensionLength>;

NameKey KeyOf(std::string_view base, std::string_view extension) {
  NameKey key{};
  std::copy_n(base.begin(), std::min(base.size(), kMaxBaseLength), key.begin());
  std::copy_n(extension.begin(), std::min(extension.size(), kMaxExtensionLength),
              key.begin() + kMaxBaseLength);
  return key;
}

// The key of "NAME.EXT"; none for a name too long for the fields.
std::optional<NameKey> KeyOf(std::string_view dos_name) {
  const auto [base, extension] = SplitDosName(dos_name);
  if (base.size() > kMaxBaseLength || extension.size() > kMaxExtensionLength ||
      extension.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  return KeyOf(base, extension);
}

std::string_view Field(const NameKey& key, size_t start, size_t width) {
  const std::string_view field(key.data() + start, width);
  return field.substr(0, field.find('\0'));
}

std::string TextOf(const NameKey& key) {
  std::string text(Field(key, 0, kMaxBaseLength));
  const std::string_view extension = Field(key, kMaxBaseLength, kMaxExtensionLength);
  if (!extension.empty()) {
    text += '.';
    text += extension;
  }
  return text;
}

// The base field as a number that orders like its bytes.
uint64_t BaseOrder(const NameKey& key) {
  uint64_t value;
  std::memcpy(&value, key.data(), sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

uint32_t ExtensionOrder(const NameKey& key) {
  const auto byte = [&key](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(key[i]));
  };
  return byte(8) << 16 | byte(9) << 8 | byte(10);
}

bool KeyLess(const NameKey& a, const NameKey& b) {
  const uint64_t a_base = BaseOrder(a);
  const uint64_t b_base = BaseOrder(b);
  if (a_base != b_base) return a_base < b_base;
  return ExtensionOrder(a) < ExtensionOrder(b);
}

// A name and its value.
struct NameEntry {
  NameKey key;
  uint32_t value;
};
static_assert(sizeof(NameEntry) == 16);

// The first entry of sorted `entries` whose key is not below `key`.
template <typename Entries>
auto LowerBound(Entries& entries, const NameKey& key) {
  return std::lower_bound(
      entries.begin(), entries.end(), key,
      [](const NameEntry& entry, const NameKey& k) { return KeyLess(entry.key, k); });
}

// The entry of `key` in sorted `entries`; nullptr when there is none.
template <typename Entries>
auto* Lookup(Entries& entries, const NameKey& key) {
  const auto at = LowerBound(entries, key);
  return at != entries.end() && at->key == key ? &*at : nullptr;
}

// A map from 8.3 names to 32-bit values at 16 bytes a name, for directories
// of hundreds of thousands of entries. Most names sit in one sorted vector;
// new ones go into a short sorted tail, merged into the vector when it grows
// past kTailLimit, so that an insertion moves at most the tail. A name
// removed from the vector is only marked, and dropped at the next merge.
class NameTable {
 public:
  using Entry = NameEntry;
  static constexpr uint32_t kRemoved = std::numeric_limits<uint32_t>::max();

  // Takes `entries`, sorted by key without repeats, as the whole table;
  // their spare capacity serves later insertions.
  void Adopt(std::vector<Entry> entries) {
    sorted_ = std::move(entries);
    tail_.clear();
    removed_ = 0;
  }

  std::optional<uint32_t> Find(const NameKey& key) const {
    const Entry* entry = Lookup(sorted_, key);
    if (entry == nullptr) entry = Lookup(tail_, key);
    if (entry == nullptr || entry->value == kRemoved) return std::nullopt;
    return entry->value;
  }

  // False, and nothing changes, when the name is there already.
  bool Insert(const NameKey& key, uint32_t value) {
    if (Entry* entry = Lookup(sorted_, key)) {
      if (entry->value != kRemoved) return false;
      entry->value = value;  // back in its old place
      --removed_;
      return true;
    }
    const auto at = LowerBound(tail_, key);
    if (at != tail_.end() && at->key == key) return false;
    tail_.insert(at, {key, value});
    if (tail_.size() > kTailLimit && walks_ == 0) MergeTail();
    return true;
  }

  void Assign(const NameKey& key, uint32_t value) {
    Entry* entry = Lookup(sorted_, key);
    if (entry == nullptr) entry = Lookup(tail_, key);
    if (entry == nullptr) {
      Insert(key, value);
      return;
    }
    if (entry->value == kRemoved) --removed_;
    entry->value = value;
  }

  void Erase(const NameKey& key) {
    if (Entry* entry = Lookup(sorted_, key)) {
      if (entry->value != kRemoved) {
        entry->value = kRemoved;
        ++removed_;
      }
      return;
    }
    const auto at = LowerBound(tail_, key);
    if (at != tail_.end() && at->key == key) tail_.erase(at);
  }

  // Calls visit(key, value) in ascending key order. The visitor may erase
  // and insert names; the ones it inserts are not visited.
  template <typename Visitor>
  void ForEach(Visitor visit) {
    if (walks_ == 0 && !tail_.empty()) MergeTail();
    // No merge while a walk runs, so the positions of sorted_ stay put.
    ++walks_;
    struct WalkEnd {
      int& walks;
      ~WalkEnd() { --walks; }
    } walk_end{walks_};
    for (size_t i = 0; i < sorted_.size(); ++i) {
      const Entry entry = sorted_[i];
      if (entry.value != kRemoved) visit(entry.key, entry.value);
    }
  }

 private:
  static constexpr size_t kTailLimit = 1024;

  // Drops the removed entries, then merges the tail in from the back, in
  // place: a name is in either part, never in both.
  void MergeTail() {
    if (removed_ > 0) {
      std::erase_if(sorted_, [](const Entry& entry) { return entry.value == kRemoved; });
      removed_ = 0;
    }
    size_t from_sorted = sorted_.size();
    size_t from_tail = tail_.size();
    sorted_.resize(from_sorted + from_tail);
    size_t to = sorted_.size();
    while (from_tail > 0) {
      if (from_sorted > 0 && KeyLess(tail_[from_tail - 1].key, sorted_[from_sorted - 1].key)) {
        sorted_[--to] = sorted_[--from_sorted];
      } else {
        sorted_[--to] = tail_[--from_tail];
      }
    }
    tail_.clear();
  }

  std::vector<Entry> sorted_;
  std::vector<Entry> tail_;
  size_t removed_ = 0;  // entries of sorted_ marked kRemoved
  int walks_ = 0;       // walks under way
};

// The value of a name whose host name is the DOS name itself.
constexpr uint32_t kSameAsDosName = NameTable::kRemoved - 1;

// The DOS names of one host directory. Host names that differ from their
// DOS name (aliases, case twins, small letters) are kept once, in one
// string; the others are not kept at all.
struct DirectoryNames {
  NameTable dos_names;     // DOS name -> offset in host_names, or kSameAsDosName
  std::string host_names;  // each name ended by a zero byte

  std::string_view Pooled(uint32_t offset) const { return host_names.c_str() + offset; }

  std::string HostName(const NameKey& key, uint32_t value) const {
    return value == kSameAsDosName ? TextOf(key) : std::string(Pooled(value));
  }

  std::optional<std::string> HostNameOf(std::string_view dos_name) const {
    const std::optional<NameKey> key = KeyOf(dos_name);
    if (!key) return std::nullopt;
    const std::optional<uint32_t> value = dos_names.Find(*key);
    if (!value) return std::nullopt;
    return HostName(*key, *value);
  }
};

// Calls take(name) for each visible name of a host directory: ".", ".."
// and hidden names left out.
template <typename Take>
void ForEachVisibleHostName(const std::string& host_directory, Take take) {
  DIR* directory = ::opendir(host_directory.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    take(std::string_view(entry->d_name));
  }
  ::closedir(directory);
}

// Gives the names that keep no name of their own a BASE~N.EXT alias each,
// in the order given (host-name byte order), skipping the names taken.
void AssignAliases(const std::vector<uint32_t>& need_alias, DirectoryNames& names) {
  // The next number to try for each BASE and EXT. Shortened bases of
  // different groups can meet (ABCDE~10 stands for ABCDEF and for ABCDE), so
  // each stem also keeps the number above the last alias it gave: N never
  // goes back below it, which keeps one probe per entry in a directory of
  // many similar long names.
  NameTable group_next;
  NameTable stem_next;
  for (const uint32_t offset : need_alias) {
    const std::string_view host = names.Pooled(offset);
    const size_t dot = host.rfind('.');
    const std::string base = ValidCharacters(host.substr(0, dot), kAliasBaseLength);
    const std::string extension =
        dot == std::string::npos ? "" : ValidCharacters(host.substr(dot + 1), kMaxExtensionLength);
    const NameKey group = KeyOf(base, extension);
    uint32_t number = group_next.Find(group).value_or(1);
    for (;;) {
      const std::optional<std::string> stem = AliasStem(base, number);
      if (!stem) break;  // no number left that fits: the entry stays unseen
      const NameKey stem_key = KeyOf(*stem, extension);
      const uint32_t stem_number = stem_next.Find(stem_key).value_or(1);
      if (number < stem_number) {
        number = stem_number;  // may change the stem's length: look again
        continue;
      }
      const NameKey alias = *KeyOf(MakeAlias(*stem, number, extension));
      if (!names.dos_names.Insert(alias, offset)) {  // a visible name holds it
        ++number;
        continue;
      }
      stem_next.Assign(stem_key, ++number);
      break;
    }
    group_next.Assign(group, number);
  }
}

// Gives every host name its DOS name: its own in capitals when that is a
// valid 8.3 name not yet taken, otherwise a BASE~N.EXT alias. Host-name
// byte order decides who wins a case twin and how aliases are numbered.
void AssignDosNames(const std::string& host_directory, DirectoryNames& names) {
  // A first pass only counts, so that the second fills storage of the right
  // size instead of growing it by doubling.
  size_t count = 0;
  size_t pooled_count = 0;
  size_t pooled_bytes = 0;
  ForEachVisibleHostName(host_directory, [&](std::string_view host) {
    ++count;
    if (!IsValidDosName(host)) {
      ++pooled_count;
      pooled_bytes += host.size() + 1;
    }
  });
  std::vector<NameTable::Entry> entries;
  entries.reserve(count + count / 8);  // room for files the program creates
  std::vector<uint32_t> need_alias;
  need_alias.reserve(pooled_count);
  std::string& pool = names.host_names;
  pool.reserve(pooled_bytes);
  ForEachVisibleHostName(host_directory, [&](std::string_view host) {
    if (IsValidDosName(host)) {
      entries.push_back({*KeyOf(host), kSameAsDosName});
      return;
    }
    if (pool.size() + host.size() >= kSameAsDosName) return;  // past 32-bit offsets: unseen
    const auto offset = static_cast<uint32_t>(pool.size());
    pool += host;
    pool += '\0';
    const std::string upper = UpperCased(host);
    if (IsValidDosName(upper)) {
      entries.push_back({*KeyOf(upper), offset});
    } else {
      need_alias.push_back(offset);
    }
  });
  std::sort(entries.begin(), entries.end(),
            [&names](const NameTable::Entry& a, const NameTable::Entry& b) {
              if (a.key != b.key) return KeyLess(a.key, b.key);
              return names.HostName(a.key, a.value) < names.HostName(b.key, b.value);
            });
  // Of case twins the first keeps the name. That is the one in capitals
  // when there is one, so the others all have pooled host names.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && entries[kept - 1].key == entries[i].key) {
      need_alias.push_back(entries[i].value);
    } else {
      entries[kept++] = entries[i];
    }
  }
  entries.resize(kept);
  names.dos_names.Adopt(std::move(entries));
  // Byte order of the zero-ended host names.
  std::sort(need_alias.begin(), need_alias.end(), [&pool](uint32_t a, uint32_t b) {
    return std::strcmp(pool.c_str() + a, pool.c_str() + b) < 0;
  });
  AssignAliases(need_alias, names);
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

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToUpper(c);
  return result;
}

std::pair<std::string_view, std::string_view> SplitDosName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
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
  // The start directory, opened at the first change of an entry.
  DirectoryHandle root;

  DirectoryNames& NamesOf(const std::string& host_directory) {
    auto& slot = directories[host_directory];
    if (!slot) {
      slot = std::make_unique<DirectoryNames>();
      AssignDosNames(host_directory, *slot);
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
      const std::optional<std::string> host_name = names->HostNameOf(component);
      if (!host_name) return nullptr;
      host = JoinHostPath(host, *host_name);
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
  HostLocation location = LocateByName(path);
  if (location.found != Found::kFile) return location;
  struct stat info;
  if (!StatFollowing(location.host_path, info)) {
    location.found = Found::kMissing;
  } else if (S_ISDIR(info.st_mode)) {
    location.found = Found::kDirectory;
  }
  return location;
}

HostLocation DosFileSystem::LocateByName(const DosPath& path) {
  if (path.components.empty()) return {Found::kDirectory, host_root_};
  std::string directory = host_root_;
  const size_t leaf_index = path.components.size() - 1;
  for (size_t i = 0; i < leaf_index; ++i) {
    const std::optional<std::string> host_name =
        impl_->NamesOf(directory).HostNameOf(path.components[i]);
    if (!host_name) return {Found::kPathMissing, {}};
    std::string next = JoinHostPath(directory, *host_name);
    struct stat info;
    if (!StatFollowing(next, info) || !S_ISDIR(info.st_mode)) return {Found::kPathMissing, {}};
    directory = std::move(next);
  }
  const std::string& leaf = path.components[leaf_index];
  const std::optional<std::string> host_name = impl_->NamesOf(directory).HostNameOf(leaf);
  if (!host_name) return {Found::kMissing, JoinHostPath(directory, leaf)};
  return {Found::kFile, JoinHostPath(directory, *host_name)};
}

void DosFileSystem::ForEachEntry(const DosPath& directory, const EntryVisitor& visit) {
  ForEachEntry(
      directory, [](std::string_view) { return true; }, visit);
}

void DosFileSystem::ForEachEntry(const DosPath& directory, const NameFilter& wanted,
                                 const EntryVisitor& visit) {
  const HostLocation location = Locate(directory);
  if (location.found != Found::kDirectory) return;
  DirectoryNames& names = impl_->NamesOf(location.host_path);
  // One entry, refilled for each name: a directory is never held whole.
  DosEntry entry;
  names.dos_names.ForEach([&](const NameKey& key, uint32_t value) {
    entry.dos_name = TextOf(key);
    if (!wanted(entry.dos_name)) return;
    entry.host_name = names.HostName(key, value);
    const std::string host_path = JoinHostPath(location.host_path, entry.host_name);
    struct stat info;
    // A dangling link still shows, as itself; a vanished entry does not.
    if (!StatFollowing(host_path, info) && ::lstat(host_path.c_str(), &info) != 0) return;
    entry.is_directory = S_ISDIR(info.st_mode);
    entry.size = entry.is_directory ? 0 : static_cast<uint64_t>(info.st_size);
    entry.mtime = static_cast<int64_t>(info.st_mtime);
    entry.device = static_cast<uint64_t>(info.st_dev);
    entry.inode = static_cast<uint64_t>(info.st_ino);
    visit(entry);
  });
}

void DosFileSystem::NoteCreated(const DosPath& path) {
  if (path.components.empty()) return;
  DirectoryNames* names = impl_->BuiltNamesAt(host_root_, path.Parent());
  if (names == nullptr) return;
  // A file created under a name that matched no entry carries that name.
  if (const std::optional<NameKey> key = KeyOf(path.Leaf())) {
    names->dos_names.Insert(*key, kSameAsDosName);
  }
}

void DosFileSystem::NoteRemoved(const DosPath& path) {
  if (path.components.empty()) return;
  DirectoryNames* names = impl_->BuiltNamesAt(host_root_, path.Parent());
  if (names == nullptr) return;
  if (const std::optional<NameKey> key = KeyOf(path.Leaf())) names->dos_names.Erase(*key);
}

int DosFileSystem::PlaceOf(const std::string& host_path, EntryPlace& place) {
  place = EntryPlace();
  // Every host path of the drive is the start directory's path and the host
  // names below it, one per directory.
  std::string_view below(host_path);
  if (!below.starts_with(host_root_)) return kPathFileAccessError;
  below.remove_prefix(host_root_.size());
  if (!host_root_.ends_with('/') && !below.starts_with('/')) return kPathFileAccessError;
  while (below.starts_with('/')) below.remove_prefix(1);
  if (below.empty()) return kPathFileAccessError;  // the start directory itself
  if (!impl_->root.is_open()) {
    if (int error = impl_->root.Open(host_root_)) return error;
  }
  place.directory = impl_->root.descriptor();
  for (size_t slash = below.find('/'); slash != std::string_view::npos; slash = below.find('/')) {
    DirectoryHandle next;
    if (int error = next.OpenIn(place.directory, std::string(below.substr(0, slash)))) return error;
    place.walked = std::move(next);
    place.directory = place.walked.descriptor();
    below.remove_prefix(slash + 1);
  }
  place.name = below;
  return 0;
}

uint64_t DosFileSystem::FreeBytes() {
  struct statvfs info;
  if (::statvfs(host_root_.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace modscout::platform
