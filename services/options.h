// The program's options, read before anything else is done: -h/--help and
// -V/--version, anywhere before "--", which ends them.
#pragma once

#include <vector>

namespace modscout {

enum class Asked { kRun, kHelp, kVersion };

struct ProgramWords {
  Asked asked = Asked::kRun;
  // For the run: the program's name, then each word that is no option, in
  // its order: the words the command tail is made of. Without an option or
  // "--" these are argv as it stands.
  std::vector<const char*> words;
};

// Reads the options. An unknown option, or one given a value, is refused
// here: a note on standard error, exit status 2, nothing else done.
ProgramWords ReadOptions(int argc, char* const* argv);

}  // namespace modscout
