// DOS names: resolution against drive C: and the 8.3 rules.
#include "dos/names.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace modscout::dos {
namespace {

constexpr size_t kMaxPathTextLength = 129;
// "C:\" before the first component.
constexpr size_t kRootTextLength = 3;

// Characters that a DOS name refuses outright.
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

constexpr bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

constexpr bool IsWildcard(char c) { return c == '*' || c == '?'; }

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

constexpr bool NameCharacterRule(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code <= 0x20 || code >= 0x7F) return false;
  if (c >= 'a' && c <= 'z') return false;
  if (IsRefused(c) || IsSeparator(c) || IsWildcard(c) || c == '.') return false;
  return true;
}

// What each byte is to a name: the rules above, looked up once per byte.
enum CharacterClass : uint8_t {
  kNameCharacter = 1,  // may stand in a stored name
  kWildcard = 2,
  kSeparator = 4,
  kLetterOrName = 8,  // a name character once made a capital
  kDot = 16,
};

constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    uint8_t bits = 0;
    if (NameCharacterRule(c)) bits |= kNameCharacter;
    if (IsWildcard(c)) bits |= kWildcard;
    if (IsSeparator(c)) bits |= kSeparator;
    if (NameCharacterRule(CapitalOf(c))) bits |= kLetterOrName;
    if (c == '.') bits |= kDot;
    classes[code] = bits;
  }
  return classes;
}();

uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// One component of a DOS name, from `at` up to the next separator or `end`,
// upper-cased, checked and cut to 8.3 into `out`. Returns where it ends, or
// nullptr for a name the host view could never show: no base, a second
// dot, a refused character, blanks, control or non-ASCII characters, or a
// wildcard where none is allowed. `wildcard` tells whether it holds one.
const char* NormaliseComponent(const char* at, const char* end, bool wildcards_allowed,
                               std::string& out, bool& wildcard) {
  const uint8_t accepted = kLetterOrName | (wildcards_allowed ? kWildcard : 0);
  uint8_t seen = 0;
  // Room for a byte past each field: a byte beyond its cut is written
  // there and then written over.
  char text[kMaxBaseLength + 1 + kMaxExtensionLength + 1];
  size_t length = 0;
  const char* const start = at;
  uint8_t bits = 0;
  for (; at < end; ++at) {
    bits = ClassOf(*at);
    if ((bits & (kSeparator | kDot)) != 0) break;
    if ((bits & accepted) == 0) return nullptr;
    seen |= bits;
    text[length] = CapitalOf(*at);
    length += length < kMaxBaseLength ? 1 : 0;
  }
  if (at == start) return nullptr;  // no base
  if (at < end && (bits & kDot) != 0) {
    ++at;
    const size_t extension = length + 1;
    const size_t extension_end = extension + kMaxExtensionLength;
    size_t next = extension;
    for (; at < end; ++at) {
      bits = ClassOf(*at);
      if ((bits & kSeparator) != 0) break;
      if ((bits & accepted) == 0) return nullptr;  // a second dot too
      seen |= bits;
      text[next] = CapitalOf(*at);
      next += next < extension_end ? 1 : 0;
    }
    if (next > extension) {
      text[length] = '.';
      length = next;
    }
  }
  wildcard = (seen & kWildcard) != 0;
  out.assign(text, length);
  return at;
}

}  // namespace

bool IsNameCharacter(char c) { return (ClassOf(c) & kNameCharacter) != 0; }

std::string DosPath::Text() const {
  std::string text;
  WriteText(text);
  return text;
}

void DosPath::WriteText(std::string& text) const {
  constexpr std::string_view kRoot = "C:\\";
  size_t length = kRoot.size();
  for (const std::string& component : components) length += component.size();
  if (!components.empty()) length += components.size() - 1;  // the separators between
  text.resize(length);
  char* at = text.data();
  std::memcpy(at, kRoot.data(), kRoot.size());
  at += kRoot.size();
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) *at++ = '\\';
    std::memcpy(at, components[i].data(), components[i].size());
    at += components[i].size();
  }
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
  for (char& c : result) c = CapitalOf(c);
  return result;
}

NameError ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards) {
  if (name.empty()) return NameError::kEmpty;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (CapitalOf(rest[0]) != 'C') return NameError::kOtherDrive;
    rest.remove_prefix(2);
  }
  // Resolved in place, into the storage `path` kept from the name before.
  std::vector<std::string>& components = path.components;
  // The current directory is the root, so relative and absolute names both
  // start there. Empty components (doubled separators) add nothing.
  size_t count = 0;
  size_t text_length = kRootTextLength;  // of the path's Text()
  const char* at = rest.data();
  const char* const end = at + rest.size();
  const auto is_separator = [](char c) { return (ClassOf(c) & kSeparator) != 0; };
  for (;;) {
    while (at < end && is_separator(*at)) ++at;
    if (at == end) break;
    // "." and ".." as whole components.
    if (*at == '.') {
      const size_t dots = at + 1 < end && at[1] == '.' ? 2 : 1;
      if (at + dots == end || is_separator(at[dots])) {
        at += dots;
        if (dots == 1) continue;
        if (count == 0) return NameError::kBadName;
        --count;
        text_length -= components[count].size() + (count > 0 ? 1 : 0);
        continue;
      }
    }
    std::string& component =
        count < components.size() ? components[count] : components.emplace_back();
    ++count;
    bool wildcard = false;
    at = NormaliseComponent(at, end, allow_wildcards, component, wildcard);
    if (at == nullptr) return NameError::kBadName;
    text_length += component.size() + (count > 1 ? 1 : 0);
    if (wildcard) {
      // Wildcards stand only in the last component.
      while (at < end && is_separator(*at)) ++at;
      if (at != end) return NameError::kBadName;
    }
  }
  if (text_length > kMaxPathTextLength) return NameError::kBadName;
  components.resize(count);
  return NameError::kNone;
}

bool IsValidDosName(std::string_view name) {
  // NAME or NAME.EXT, each field of name characters: a dot is none, so a
  // second dot fails its field.
  size_t dot = name.find('.');
  const size_t base_length = dot == std::string_view::npos ? name.size() : dot;
  if (base_length == 0 || base_length > kMaxBaseLength) return false;
  if (dot != std::string_view::npos) {
    const size_t extension_length = name.size() - dot - 1;
    if (extension_length == 0 || extension_length > kMaxExtensionLength) return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (i != dot && (ClassOf(name[i]) & kNameCharacter) == 0) return false;
  }
  return true;
}

}  // namespace modscout::dos
