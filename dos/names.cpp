// DOS names: resolution against drive C: and the 8.3 rules.
#include "dos/names.h"

#include <algorithm>
#include <utility>

namespace modscout::dos {
namespace {

constexpr size_t kMaxPathTextLength = 129;

// Characters that a DOS name refuses outright.
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedCharacters.find(c) != std::string_view::npos;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool AllNameCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// One component of a DOS name, already upper-cased, checked and cut to 8.3.
NameError NormaliseComponent(std::string_view raw, bool wildcards_allowed, std::string& out) {
  for (char c : raw) {
    if (IsRefused(c)) return NameError::kBadName;
    if (IsWildcard(c) && !wildcards_allowed) return NameError::kBadName;
  }
  const std::string upper = UpperCased(raw);
  const size_t dot = upper.find('.');
  std::string base = upper.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
  // A name the host view could never show: no base, a second dot, blanks,
  // control or non-ASCII characters.
  if (base.empty() || extension.find('.') != std::string::npos) return NameError::kBadName;
  auto acceptable = [](char c) { return IsNameCharacter(c) || IsWildcard(c); };
  if (!std::all_of(base.begin(), base.end(), acceptable) ||
      !std::all_of(extension.begin(), extension.end(), acceptable)) {
    return NameError::kBadName;
  }
  base.resize(std::min(base.size(), kMaxBaseLength));
  extension.resize(std::min(extension.size(), kMaxExtensionLength));
  out = extension.empty() ? base : base + "." + extension;
  return NameError::kNone;
}

}  // namespace

bool IsNameCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code <= 0x20 || code >= 0x7F) return false;
  if (c >= 'a' && c <= 'z') return false;
  if (IsRefused(c) || IsSeparator(c) || IsWildcard(c) || c == '.') return false;
  return true;
}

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
      if (resolved.components.empty()) return NameError::kBadName;
      resolved.components.pop_back();
      continue;
    }
    std::string component;
    const bool last = i + 1 == raw_components.size();
    if (const NameError error = NormaliseComponent(raw, allow_wildcards && last, component);
        error != NameError::kNone) {
      return error;
    }
    resolved.components.push_back(std::move(component));
  }
  if (resolved.Text().size() > kMaxPathTextLength) return NameError::kBadName;
  path = std::move(resolved);
  return NameError::kNone;
}

bool IsValidDosName(std::string_view name) {
  const auto [base, extension] = SplitDosName(name);
  if (base.empty() || base.size() > kMaxBaseLength) return false;
  if (extension.size() > kMaxExtensionLength) return false;
  if (name.find('.') != std::string_view::npos && extension.empty()) return false;  // "NAME."
  return AllNameCharacters(base) && AllNameCharacters(extension);
}

}  // namespace modscout::dos
