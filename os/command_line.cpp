// The command line scanned with getopt_long, its words kept in their order.
#include "os/command_line.h"

#include <getopt.h>

#include <algorithm>

namespace modscout::os {

ScannedCommandLine ScanCommandLine(int argc, char* const* argv,
                                   std::span<const OptionName> options) {
  // "-" first: every word that is no option comes back in its place (code 1),
  // so nothing is moved, whatever POSIXLY_CORRECT says.
  std::string letters = "-";
  std::vector<struct ::option> long_options;
  for (const OptionName& name : options) {
    letters += name.letter;
    long_options.push_back({name.name, no_argument, nullptr, name.letter});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  ScannedCommandLine scanned;
  opterr = 0;  // the caller words the refusal
  optind = 0;  // a scan from the start, its state reset
  for (;;) {
    // The word the next option is taken from: getopt_long moves on only
    // after its last letter.
    const int word = std::max(optind, 1);
    const int found = ::getopt_long(argc, argv, letters.c_str(), long_options.data(), nullptr);
    if (found == -1) break;
    if (found == 1) {
      scanned.words.push_back(optarg);
      continue;
    }
    if (found != '?') {
      scanned.option = static_cast<char>(found);
      return scanned;
    }
    scanned.refused_word = argv[word];
    const bool long_option = scanned.refused_word.starts_with("--");
    // optopt: 0 for an unknown long name, the letter of a known one given a
    // value, the letter refused in a word of letters.
    scanned.value_given = long_option && optopt != 0;
    scanned.refused =
        long_option ? scanned.refused_word : std::string("-") + static_cast<char>(optopt);
    return scanned;
  }
  for (int i = optind; i < argc; ++i) scanned.words.push_back(argv[i]);
  return scanned;
}

}  // namespace modscout::os
