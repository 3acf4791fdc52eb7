// The program's command line read as options and other words, by the C
// library's getopt_long.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace modscout::os {

// An option of the program: its letter and its long name; it takes no value.
struct OptionName {
  char letter;
  const char* name;
};

// What ScanCommandLine found. The scan ends at the first option.
struct ScannedCommandLine {
  // The letter of the first option, when it is one of those asked for; 0
  // when there is none or it is refused.
  char option = 0;
  // The first option when it is refused, as given: "-x" (a letter of a word
  // such as "-xh" or "-x.prg"), "--bogus", "--help=1"; and the whole word
  // it stands in. Empty when none is refused.
  std::string refused;
  std::string refused_word;
  // Whether the refused option is a known long one given a value.
  bool value_given = false;
  // Without an option: the other words in their order, every word after
  // "--" among them ("--" itself left out).
  std::vector<const char*> words;
};

// Reads argv[1..argc-1]. A word beginning with "-" is options, wherever it
// stands before a word "--", except "-" alone; a long name may be cut to
// any start that names one option. argv is neither reordered nor changed,
// and POSIXLY_CORRECT changes nothing.
ScannedCommandLine ScanCommandLine(int argc, char* const* argv,
                                   std::span<const OptionName> options);

}  // namespace modscout::os
