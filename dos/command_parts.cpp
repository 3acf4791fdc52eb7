// The parts the built-in commands share.
#include "dos/command_parts.h"

#include <algorithm>

namespace modscout::dos {
// Splits a typed command into words and turns names into 11-byte fields that compare byte by byte.
// PatternFields and Fields give a pattern and a name the same layout, base at 0 to 7 and extension
// at 8 to 10, which Matches relies on. No state is kept between calls.
std::string Line(std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return line;
}

std::string_view ResolutionMessage(NameError error) {
  return error == NameError::kOtherDrive ? answer::kInvalidDrive : answer::kFileNotFound;
}

// The returned verb is a view into `command` and valid only while that text is; the names are
// copies, appended to what `arguments` already holds.
std::string_view SplitCommand(std::string_view command, Arguments& arguments) {
  std::string_view verb;
  // A word runs up to a blank.
  size_t at = 0;
  while (at < command.size()) {
    if (IsBlank(command[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < command.size() && !IsBlank(command[end])) ++end;
    const std::string_view word = command.substr(at, end - at);
    if (verb.empty()) {
      verb = word;
    } else {
      arguments.names.emplace_back(word);
    }
    at = end;
  }
  return verb;
}

NameError ResolveCommandName(std::string_view name, DosPath& path, bool allow_wildcards) {
  if (name.find('/') != std::string_view::npos) return NameError::kBadName;
  return ResolveDosName(name, path, allow_wildcards);
}

bool IsVerb(std::string_view word, std::string_view verb) {
  if (word.size() != verb.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (CapitalOf(word[i]) != verb[i]) return false;
  }
  return true;
}

std::string Fields(std::string_view dos_name) {
  std::string fields(11, ' ');
  size_t base_length = dos_name.size();
  size_t extension_at = dos_name.size();
  // These two are all base: split at the first dot, their base would be empty.
  if (dos_name != "." && dos_name != "..") {
    const size_t dot = dos_name.find('.');
    if (dot != std::string_view::npos) {
      base_length = dot;
      extension_at = dot + 1;
    }
  }
  for (size_t i = 0; i < base_length && i < 8; ++i) fields[i] = dos_name[i];
  for (size_t i = 0; extension_at + i < dos_name.size() && i < 3; ++i) {
    fields[8 + i] = dos_name[extension_at + i];
  }
  return fields;
}

std::string PatternFields(std::string_view leaf, std::string_view missing_extension) {
  std::string pattern(11, ' ');
  const size_t dot = leaf.find('.');
  auto fill = [&pattern](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(pattern.begin() + start + i, pattern.begin() + start + width, '?');
        return;
      }
      pattern[start + i] = part[i];
    }
  };
  fill(leaf.substr(0, dot), 0, 8);
  // A trailing dot gives an empty extension: `AB.` leaves these three blank, while `AB` takes
  // `missing_extension`.
  fill(dot == std::string_view::npos ? missing_extension : leaf.substr(dot + 1), 8, 3);
  return pattern;
}

// `fields` must be at least as long as `pattern`, whose length alone bounds the loop.
bool Matches(std::string_view pattern, std::string_view fields) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  }
  return true;
}

bool HasWildcard(std::string_view text) {
  for (const char c : text) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

// `*.*` passes once PatternFields has made it eleven '?'; an empty pattern passes too.
bool NamesEverything(std::string_view pattern) {
  return pattern.find_first_not_of('?') == std::string_view::npos;
}

}  // namespace modscout::dos
