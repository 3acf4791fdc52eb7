// The 8.3 names of one host directory: a compact sorted map from DOS names
// to the host names they stand for, and the rule that gives every host
// name its DOS name (its own in capitals, or a BASE~N.EXT alias).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dos/names.h"

namespace modscout::dos {

// An 8.3 name as its two fields padded with zero bytes: the base in bytes 0
// to 7, the extension in 8 to 10. Compared byte by byte, keys are in
// listing order: by base name, then by extension, a shorter field first.
using NameKey = std::array<char, kMaxBaseLength + kMaxExtensionLength>;

// The key of a base and an extension, each cut to its field.
NameKey KeyOf(std::string_view base, std::string_view extension);
// The key of "NAME.EXT"; none for a name too long for the fields.
std::optional<NameKey> KeyOf(std::string_view dos_name);
// "NAME.EXT" again.
std::string TextOf(const NameKey& key);
// The same into `text`, which has room for the longest; returns its length.
inline constexpr size_t kMaxNameText = kMaxBaseLength + 1 + kMaxExtensionLength;
size_t TextOf(const NameKey& key, char* text);
// Listing order: the keys' bytes compared in turn, as unsigned bytes. The
// base's eight bytes are compared as one word, most significant byte
// first: the base decides nearly every comparison, and a call of memcmp per
// comparison made a run's lookups a tenth dearer.
inline bool KeyLess(const NameKey& a, const NameKey& b) {
  static_assert(kMaxBaseLength == sizeof(uint64_t));
  uint64_t base_a;
  uint64_t base_b;
  std::memcpy(&base_a, a.data(), sizeof base_a);
  std::memcpy(&base_b, b.data(), sizeof base_b);
  if constexpr (std::endian::native == std::endian::little) {
    base_a = __builtin_bswap64(base_a);
    base_b = __builtin_bswap64(base_b);
  }
  if (base_a != base_b) return base_a < base_b;
  for (size_t i = kMaxBaseLength; i < a.size(); ++i) {
    const auto byte_a = static_cast<unsigned char>(a[i]);
    const auto byte_b = static_cast<unsigned char>(b[i]);
    if (byte_a != byte_b) return byte_a < byte_b;
  }
  return false;
}

// Whether two keys are the same name (compared whole, without a call).
inline bool KeyEqual(const NameKey& a, const NameKey& b) {
  return __builtin_memcmp(a.data(), b.data(), a.size()) == 0;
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
      [](const NameEntry& entry, const NameKey& wanted) { return KeyLess(entry.key, wanted); });
}

// The entry of `key` in sorted `entries`; nullptr when there is none.
template <typename Entries>
auto* Lookup(Entries& entries, const NameKey& key) {
  const auto at = LowerBound(entries, key);
  return at != entries.end() && KeyEqual(at->key, key) ? &*at : nullptr;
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
    if (at != tail_.end() && KeyEqual(at->key, key)) return false;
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
    if (tail_.empty()) return;
    const auto at = LowerBound(tail_, key);
    if (at != tail_.end() && KeyEqual(at->key, key)) tail_.erase(at);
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
  // The host names the directory did not tell ordinary files when it was
  // read (links, directories, special files, or of a kind it did not say);
  // few, and every other name listed then was an ordinary file.
  std::unordered_set<std::string> not_told_ordinary;

  std::string_view Pooled(uint32_t offset) const { return host_names.c_str() + offset; }

  std::string HostName(const NameKey& key, uint32_t value) const {
    return value == kSameAsDosName ? TextOf(key) : std::string(Pooled(value));
  }
  // The same without a copy: in `text` (kMaxNameText bytes) or in the pool.
  std::string_view HostName(const NameKey& key, uint32_t value, char* text) const {
    if (value != kSameAsDosName) return Pooled(value);
    return {text, TextOf(key, text)};
  }

  std::optional<std::string> HostNameOf(std::string_view dos_name) const {
    char text[kMaxNameText];
    const std::optional<std::string_view> host_name = HostNameOf(dos_name, text);
    if (!host_name) return std::nullopt;
    return std::string(*host_name);
  }
  // The same into `text` (kMaxNameText bytes) or in the pool.
  std::optional<std::string_view> HostNameOf(std::string_view dos_name, char* text) const {
    const std::optional<NameKey> key = KeyOf(dos_name);
    if (!key) return std::nullopt;
    const std::optional<uint32_t> value = dos_names.Find(*key);
    if (!value) return std::nullopt;
    return HostName(*key, *value, text);
  }
};

// Whether `host_name` is `dos_name` itself in some mix of cases (a.txt for
// A.TXT), as against an alias made for a host name of another shape.
bool IsOwnName(std::string_view dos_name, std::string_view host_name);

// Makes `key` the DOS name of a host file of that very name, which the
// program has made. When the name was the alias of another host name, that
// one moves on to the first alias of its own that no name holds (or, when no
// number fits, is seen no more). A name that is a host file's own in
// another case stays that file's.
void TakeOwnName(const NameKey& key, DirectoryNames& names);

// Calls the given function once for each visible host name of a directory
// ("." and ".." and hidden names left out), in the host's order.
using NameLister = std::function<void(const std::function<void(std::string_view)>& take)>;

// Fills `names` from the host names that `list_names` gives: each its own
// name in capitals when that is a valid 8.3 name not yet taken, otherwise
// a BASE~N.EXT alias (BASE~N when the host's extension is not one DOS could
// hold). Host-name byte order decides who wins a case twin and how aliases
// are numbered.
void AssignDosNames(const NameLister& list_names, DirectoryNames& names);

}  // namespace modscout::dos
