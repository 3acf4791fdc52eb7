// DOS names: resolution against drive C: and the 8.3 rules.
#include "dos/names.h"

#include <array>
#include <cstdint>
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
    classes[code] = bits;
  }
  return classes;
}();

uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// One component of a DOS name, upper-cased, checked and cut to 8.3 into
// `out`. False for a name the host view could never show: no base, a
// second dot, a refused character, blanks, control or non-ASCII
// characters, or a wildcard where none is allowed.
bool NormaliseComponent(std::string_view raw, bool wildcards_allowed, std::string& out) {
  const uint8_t accepted = kLetterOrName | (wildcards_allowed ? kWildcard : 0);
  char text[kMaxBaseLength + 1 + kMaxExtensionLength];
  size_t length = 0;
  size_t i = 0;
  for (; i < raw.size() && raw[i] != '.'; ++i) {
    if ((ClassOf(raw[i]) & accepted) == 0) return false;
    if (i < kMaxBaseLength) text[length++] = CapitalOf(raw[i]);
  }
  if (i == 0) return false;  // no base
  if (i < raw.size()) {
    const size_t extension = i + 1;
    if (extension < raw.size()) text[length++] = '.';
    for (i = extension; i < raw.size(); ++i) {
      if ((ClassOf(raw[i]) & accepted) == 0) return false;  // a second dot too
      if (i - extension < kMaxExtensionLength) text[length++] = CapitalOf(raw[i]);
    }
  }
  out.assign(text, length);
  return true;
}

}  // namespace

bool IsNameCharacter(char c) { return (ClassOf(c) & kNameCharacter) != 0; }

std::string DosPath::Text() const {
  std::string text;
  WriteText(text);
  return text;
}

void DosPath::WriteText(std::string& text) const {
  text.assign("C:\\");
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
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

std::pair<std::string_view, std::string_view> SplitDosName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

NameError ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards) {
  if (name.empty()) return NameError::kEmpty;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (CapitalOf(rest[0]) != 'C') return NameError::kOtherDrive;
    rest.remove_prefix(2);
  }
  // The current directory is the root, so relative and absolute names both
  // start there. Empty components (doubled separators) add nothing. The
  // components are written over those `path` holds, keeping their storage.
  std::vector<std::string>& components = path.components;
  size_t count = 0;
  size_t text_length = kRootTextLength;  // of path.Text()
  size_t position = 0;
  const size_t end = rest.size();
  for (;;) {
    while (position < end && (ClassOf(rest[position]) & kSeparator) != 0) ++position;
    if (position == end) break;
    size_t stop = position;
    while (stop < end && (ClassOf(rest[stop]) & kSeparator) == 0) ++stop;
    const std::string_view raw = rest.substr(position, stop - position);
    position = stop;
    while (position < end && (ClassOf(rest[position]) & kSeparator) != 0) ++position;
    const bool last = position == end;
    if (raw == ".") continue;
    if (raw == "..") {
      if (count == 0) return NameError::kBadName;
      --count;
      text_length -= components[count].size() + (count > 0 ? 1 : 0);
      continue;
    }
    std::string& component =
        count < components.size() ? components[count] : components.emplace_back();
    ++count;
    if (!NormaliseComponent(raw, allow_wildcards && last, component)) return NameError::kBadName;
    text_length += component.size() + (count > 1 ? 1 : 0);
  }
  components.resize(count);
  if (text_length > kMaxPathTextLength) return NameError::kBadName;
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
