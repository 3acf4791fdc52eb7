// How host names get their 8.3 names, and the key order of the name maps.
#include "dos/alias_table.h"

#include <bit>
#include <cstring>
#include <utility>

namespace modscout::dos {
namespace {

// An alias keeps this much of the base before its ~N.
constexpr size_t kAliasBaseLength = 6;

// The valid characters of `text`, upper-cased, at most `limit` of them.
std::string ValidCharacters(std::string_view text, size_t limit) {
  std::string result;
  for (char c : text) {
    if (result.size() == limit) break;
    const char upper = CapitalOf(c);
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

// The base and extension of a host name's aliases, before the ~N.
struct AliasGroup {
  std::string base;
  std::string extension;
};

// The extension an alias keeps: the host's own in capitals when it is one
// DOS could hold (at most three name characters), none otherwise. An alias
// with a shortened or cleaned extension would be matched by patterns meant
// for another kind of file: a.prgx, ORDPOST.PRG~ and ordpost.prg_old would
// all be read as program files under *.PRG. Without an extension, only a
// pattern whose extension is all wildcards lists them.
std::string AliasExtensionOf(std::string_view extension) {
  if (extension.size() > kMaxExtensionLength) return "";
  std::string result = UpperCased(extension);
  for (char c : result) {
    if (!IsNameCharacter(c)) return "";
  }
  return result;
}

AliasGroup AliasGroupOf(std::string_view host) {
  const size_t dot = host.rfind('.');
  return {ValidCharacters(host.substr(0, dot), kAliasBaseLength),
          dot == std::string::npos ? "" : AliasExtensionOf(host.substr(dot + 1))};
}

}  // namespace

NameKey KeyOf(std::string_view base, std::string_view extension) {
  NameKey key{};
  std::copy_n(base.begin(), std::min(base.size(), kMaxBaseLength), key.begin());
  std::copy_n(extension.begin(), std::min(extension.size(), kMaxExtensionLength),
              key.begin() + kMaxBaseLength);
  return key;
}

std::optional<NameKey> KeyOf(std::string_view dos_name) {
  NameKey key{};
  const char* text = dos_name.data();
  const size_t size = dos_name.size();
  // A ninth byte before any dot makes the base too long; it lands in the
  // extension field, but the key is not used then.
  const size_t base_end = std::min(size, kMaxBaseLength + 1);
  size_t dot = 0;
  for (; dot < base_end && text[dot] != '.'; ++dot) key[dot] = text[dot];
  if (dot > kMaxBaseLength) return std::nullopt;
  if (dot == size) return key;
  const size_t extension = dot + 1;
  if (size - extension > kMaxExtensionLength) return std::nullopt;
  for (size_t i = extension; i < size; ++i) {
    if (text[i] == '.') return std::nullopt;
    key[kMaxBaseLength + i - extension] = text[i];
  }
  return key;
}

namespace {

// How many bytes of the field come before its first zero byte.
size_t FieldLength(const char* field, size_t width) {
  if constexpr (std::endian::native == std::endian::little) {
    if (width == sizeof(uint64_t)) {
      uint64_t bytes;
      std::memcpy(&bytes, field, sizeof bytes);
      // The lowest byte that is zero sets the top bit of its own byte here.
      const uint64_t zeros = (bytes - 0x0101010101010101U) & ~bytes & 0x8080808080808080U;
      return zeros == 0 ? width : static_cast<size_t>(std::countr_zero(zeros)) / 8;
    }
  }
  size_t length = 0;
  while (length < width && field[length] != '\0') ++length;
  return length;
}

}  // namespace

size_t TextOf(const NameKey& key, char* text) {
  // Whole fields are copied; only the bytes up to the length returned count.
  const size_t base_length = FieldLength(key.data(), kMaxBaseLength);
  std::memcpy(text, key.data(), kMaxBaseLength);
  const size_t extension_length = FieldLength(key.data() + kMaxBaseLength, kMaxExtensionLength);
  if (extension_length == 0) return base_length;
  text[base_length] = '.';
  std::memcpy(text + base_length + 1, key.data() + kMaxBaseLength, kMaxExtensionLength);
  return base_length + 1 + extension_length;
}

std::string TextOf(const NameKey& key) {
  char text[kMaxNameText];
  return std::string(text, TextOf(key, text));
}

namespace {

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
    const auto [base, extension] = AliasGroupOf(names.Pooled(offset));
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

// Gives the pooled host name at `offset` the first alias of its group that
// no name holds; none when no number fits.
void GiveFirstFreeAlias(uint32_t offset, DirectoryNames& names) {
  const auto [base, extension] = AliasGroupOf(names.Pooled(offset));
  for (unsigned number = 1;; ++number) {
    const std::optional<std::string> stem = AliasStem(base, number);
    if (!stem) return;
    if (names.dos_names.Insert(*KeyOf(MakeAlias(*stem, number, extension)), offset)) return;
  }
}

// An entry's place in listing order as one integer: its key's bytes, most
// significant first, then its index, so that one comparison of integers
// orders two entries. The bits between the two are zero.
using SortOrder = unsigned __int128;
constexpr int kIndexBits = 32;
constexpr SortOrder kPlaced = SortOrder{1} << kIndexBits;

SortOrder SortOrderOf(const NameKey& key, uint32_t index) {
  uint64_t base;
  std::memcpy(&base, key.data(), sizeof base);
  if constexpr (std::endian::native == std::endian::little) base = __builtin_bswap64(base);
  uint64_t extension = 0;
  for (size_t i = kMaxBaseLength; i < key.size(); ++i) {
    extension = extension << 8 | static_cast<unsigned char>(key[i]);
  }
  static_assert(8 * kMaxExtensionLength + kIndexBits < 64);
  return static_cast<SortOrder>(base) << 64 | extension << (64 - 8 * kMaxExtensionLength) | index;
}

// Sorts `entries` in listing order, entries of one key (case twins) by
// their host names' bytes. The integers are sorted, then the entries moved
// to their places in place, cycle by cycle.
void SortByKeyThenHostName(std::vector<NameTable::Entry>& entries, const DirectoryNames& names) {
  std::vector<SortOrder> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    order[i] = SortOrderOf(entries[i].key, static_cast<uint32_t>(i));
  }
  std::sort(order.begin(), order.end());
  const auto index_at = [&order](size_t place) { return static_cast<uint32_t>(order[place]); };
  for (size_t start = 0; start < order.size(); ++start) {
    if ((order[start] & kPlaced) != 0) continue;
    const NameTable::Entry first = entries[start];
    size_t place = start;
    for (size_t from = index_at(place); from != start; from = index_at(place)) {
      entries[place] = entries[from];
      order[place] |= kPlaced;
      place = from;
    }
    entries[place] = first;
    order[place] |= kPlaced;
  }
  // Runs of one key, rare, by host name.
  const auto key_part = [&order](size_t place) { return order[place] >> (kIndexBits + 1); };
  for (size_t first = 0; first < order.size();) {
    size_t end = first + 1;
    while (end < order.size() && key_part(end) == key_part(first)) ++end;
    if (end - first > 1) {
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(end),
                [&names](const NameTable::Entry& a, const NameTable::Entry& b) {
                  char a_text[kMaxNameText];
                  char b_text[kMaxNameText];
                  return names.HostName(a.key, a.value, a_text) <
                         names.HostName(b.key, b.value, b_text);
                });
    }
    first = end;
  }
}

}  // namespace

bool IsOwnName(std::string_view dos_name, std::string_view host_name) {
  if (dos_name.size() != host_name.size()) return false;
  for (size_t i = 0; i < dos_name.size(); ++i) {
    if (CapitalOf(host_name[i]) != dos_name[i]) return false;
  }
  return true;
}

void TakeOwnName(const NameKey& key, DirectoryNames& names) {
  const std::optional<uint32_t> value = names.dos_names.Find(key);
  if (!value) {
    names.dos_names.Insert(key, kSameAsDosName);
    return;
  }
  if (*value == kSameAsDosName || IsOwnName(TextOf(key), names.Pooled(*value))) return;
  names.dos_names.Assign(key, kSameAsDosName);
  GiveFirstFreeAlias(*value, names);
}

void AssignDosNames(const NameLister& list_names, DirectoryNames& names) {
  // One read of the directory: names that are their own DOS name go
  // straight into the entries, the others into the pool.
  std::vector<NameTable::Entry> entries;
  std::vector<uint32_t> need_alias;
  std::string& pool = names.host_names;
  list_names([&](std::string_view host) {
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
  SortByKeyThenHostName(entries, names);
  // Of case twins the first keeps the name. That is the one in capitals
  // when there is one, so the others all have pooled host names.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && KeyEqual(entries[kept - 1].key, entries[i].key)) {
      need_alias.push_back(entries[i].value);
    } else {
      entries[kept++] = entries[i];
    }
  }
  entries.resize(kept);
  // Room for the files the program creates. The storage is moved only when
  // it has too little: a copy would hold the names twice at once, and room
  // never used is never touched, so it takes no memory.
  const size_t room = kept + kept / 8 + need_alias.size();
  if (entries.capacity() < room) entries.reserve(room);
  pool.shrink_to_fit();
  names.dos_names.Adopt(std::move(entries));
  // Byte order of the zero-ended host names.
  std::sort(need_alias.begin(), need_alias.end(), [&pool](uint32_t a, uint32_t b) {
    return std::strcmp(pool.c_str() + a, pool.c_str() + b) < 0;
  });
  AssignAliases(need_alias, names);
}

}  // namespace modscout::dos
