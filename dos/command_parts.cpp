// The parts the built-in commands share.
#include "dos/command_parts.h"

#include <algorithm>

namespace modscout::dos {
std::string Line(std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return line;
}

std::string_view ResolutionMessage(NameError error) {
  return error == NameError::kOtherDrive ? answer::kInvalidDrive : answer::kFileNotFound;
}

std::vector<std::string> SplitWords(std::string_view command) {
  std::vector<std::string> words;
  words.reserve(4);  // a command and its few words
  std::string word;
  auto finish = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (char c : command) {
    if (IsBlank(c)) {
      finish();
    } else if (c == '/') {
      finish();
      word = "/";
    } else {
      word += c;
    }
  }
  finish();
  return words;
}

Arguments SortArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  for (size_t i = 1; i < words.size(); ++i) {
    (words[i][0] == '/' ? arguments.switches : arguments.names).push_back(words[i]);
  }
  return arguments;
}

std::string Fields(std::string_view dos_name) {
  std::string fields(11, ' ');
  const auto [base, extension] = dos_name == "." || dos_name == ".."
                                     ? std::pair<std::string_view, std::string_view>{dos_name, {}}
                                     : SplitDosName(dos_name);
  fields.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
  fields.replace(8, std::min<size_t>(extension.size(), 3), extension.substr(0, 3));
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
  fill(dot == std::string_view::npos ? missing_extension : leaf.substr(dot + 1), 8, 3);
  return pattern;
}

bool Matches(std::string_view pattern, std::string_view fields) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  }
  return true;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool NamesEverything(std::string_view pattern) {
  return pattern.find_first_not_of('?') == std::string_view::npos;
}

}  // namespace modscout::dos
