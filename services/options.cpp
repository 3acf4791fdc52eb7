/*
 * Sorts argv into options and plain words with one scan against a small table; a refused option
 * ends the process with a message, otherwise the option found and the remaining words go back to
 * the caller.
 */
#include "services/options.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/command_line.h"
#include "os/file.h"
#include "services/notes/user_notes.h"

namespace modscout {
namespace {

constexpr std::array<os::OptionName, 2> kOptions = {{{'h', "help"}, {'V', "version"}}};

// A word of letters that holds what no option does ("-A.PRG", "-*.prg") is
// likely a file specification.
bool LooksLikeFileSpecification(std::string_view word) {
  // "-A.PRG" qualifies by its dot; "-x" holds none of the three characters, and "--a.prg" is ruled
  // out by its prefix.
  return !word.starts_with("--") && word.find_first_of(".*?") != std::string_view::npos;
}

// A refused "--help=yes" is cut at the '=' and named '--help'; without an '=', find gives npos and
// substr keeps the whole text.
std::string Refusal(const os::ScannedCommandLine& scanned) {
  std::string text;
  if (scanned.value_given) {
    const std::string_view given = scanned.refused;
    text =
        "modscout: option '" + std::string(given.substr(0, given.find('='))) + "' takes no value\n";
  } else {
    text = "modscout: unknown option '" + scanned.refused + "'\n";
  }
  if (LooksLikeFileSpecification(scanned.refused_word)) {
    text += "modscout: a file specification beginning with \"-\" comes after \"--\": " +
            ModscoutCommand(scanned.refused_word) + "\n";
  }
  return text + "Try 'modscout --help' for more information.\n";
}

}  // namespace

ProgramWords ReadOptions(int argc, char* const* argv) {
  const os::ScannedCommandLine scanned = os::ScanCommandLine(argc, argv, kOptions);
  if (!scanned.refused.empty()) {
    os::WriteEveryByte(2, Refusal(scanned));
    std::exit(2);
  }
  ProgramWords words;
  if (scanned.option == 'h') words.asked = Asked::kHelp;
  if (scanned.option == 'V') words.asked = Asked::kVersion;
  // argc can be 0, so a fixed name keeps the first word present.
  words.words.push_back(argc > 0 ? argv[0] : "modscout");
  words.words.insert(words.words.end(), scanned.words.begin(), scanned.words.end());
  return words;
}

}  // namespace modscout
