// DOS names on drive C:: resolving a typed name into its components, the
// 8.3 rules, and the upper-casing that DOS applies to names and commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace modscout::dos {

// The fields of an 8.3 name.
inline constexpr size_t kMaxBaseLength = 8;
inline constexpr size_t kMaxExtensionLength = 3;

// A resolved name on drive C:, as the components below the root, in capitals.
struct DosPath {
  std::vector<std::string> components;  // {"SUB", "NAME.EXT"}; empty for the root

  std::string Text() const;                 // "C:\SUB\NAME.EXT", "C:\" for the root
  void WriteText(std::string& text) const;  // the same into `text`, its storage reused
  DosPath Parent() const;
  std::string_view Leaf() const;  // last component, empty for the root
  bool operator==(const DosPath&) const = default;
};

// Why a name does not resolve.
enum class NameError {
  kNone,
  kEmpty,       // no name at all
  kOtherDrive,  // a drive other than C:
  kBadName,     // a refused character, a wildcard, ".." above the root, a path too long
};

// Resolves a DOS name against drive C:, whose current directory is its root,
// filling `path` on success, its storage reused (after a failure it holds
// nothing of use). A
// resolved path over 129 characters is a bad name. With allow_wildcards, *
// and ? may stand in the last component (DIR and DEL patterns).
NameError ResolveDosName(std::string_view name, DosPath& path, bool allow_wildcards = false);

// True when `name` (capitals) is a valid 8.3 DOS name.
bool IsValidDosName(std::string_view name);

// A character that may stand in a stored DOS name: printable ASCII, no
// blank, no small letter, none of the refused characters, separators, dot
// or wildcards.
bool IsNameCharacter(char c);

// The letters a to z made capitals; every other byte unchanged.
constexpr char CapitalOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCased(std::string_view text);

}  // namespace modscout::dos
