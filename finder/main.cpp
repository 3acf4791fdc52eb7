// The program's entry: answer --help and --version (-h and -V), or take over
// the system and run the finder on the words that are no option.
#include <cstdio>

#include "finder/driver.h"
#include "services/options.h"
#include "services/program.h"

#ifndef MODSCOUT_VERSION
// Used only when the build passes no version of its own. A replacement must be a quoted string
// too, because kVersion joins it to the literals around it.
#define MODSCOUT_VERSION "1.0.0"
#endif

namespace {

// Adjacent literals join into one string at compile time, so each line needs its own \n. The text
// restates rules kept elsewhere and must change with them: RunFinder, for instance, cuts the
// specification at its first blank and takes q as well as Q.
constexpr const char kHelp[] =
    "Usage: modscout 'FILESPEC'\n"
    "Find the change headers (lines starting with *\\) in the program files (*.PRG)\n"
    "of the current directory and write a report NAME.TXT for each changed file.\n"
    "\n"
    "Quote the file specification, e.g. modscout '*.prg', so that the shell leaves\n"
    "it to modscout, which matches it by DOS rules in the current directory only\n"
    "(cd to another directory first to read its files).\n"
    "Only its first word counts. Without an argument modscout prints its usage line.\n"
    "\n"
    "Keys:\n"
    "  Q                 at the introduction: quit, nothing written\n"
    "  Ctrl-C            the same at the introduction; during the run: stop at once\n"
    "  any other key     at the introduction: go on\n"
    "  any key           after a run-time error on a terminal: end\n"
    "Unattended, the first byte of standard input is the key:\n"
    "  echo | modscout '*.prg' > run.log\n"
    "\n"
    "Files, all in the current directory:\n"
    "  NAME.PRG          program files, read (lines end in CR LF or LF)\n"
    "  NAME.TXT          report, written for each program file; an existing NAME.TXT\n"
    "                    is replaced, or deleted when NAME.PRG holds no change, only\n"
    "                    when it is a report: any other file stops the run untouched\n"
    "  FILETEMP.001      directory listing, written and deleted\n"
    "  FILETEMP.002      list of program files, written and deleted\n"
    "\n"
    "Environment:\n"
    "  COMSPEC           command interpreter for the listing and the deletions;\n"
    "                    unset or COMMAND.COM: the built-in one\n"
    "\n"
    "Exit status: 0, also after a run-time error such as\n"
    "  Path/File access error in module MODSCOUT at address 0003:006C\n"
    "2 for a refused option; a run ended by a signal ends by it (130 for Ctrl-C).\n"
    "After the run, notes on standard error say what a message concerns, e.g.\n"
    "  modscout: X.PRG: Is a directory\n"
    "\n"
    "Options, anywhere before --:\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "  --                end the options: modscout -- '-A.PRG' reads -A.PRG\n"
    "Any other word starting with - (but - alone) is refused, with exit status 2.\n"
    "\n"
    "Manual: man modscout (docs/modscout.1 in the source tree).\n";

// With the fallback version the first line printed is "modscout 1.0.0".
constexpr const char kVersion[] =
    "modscout " MODSCOUT_VERSION
    "\n"
    "Copyright (c) The modscout developers. MIT License: free to use, change and share;\n"
    "no warranty. See the LICENSE file.\n";

// Returns the exit status for main. Output to a file or pipe may sit in the buffer until the
// flush, so a full disk can show up only there; checking the flush turns that into status 1
// instead of a false 0.
int Answer(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// The descriptors come first, since both the answers and the run use them. Either answer returns
// before RunProgram, so asking for help waits for no key and writes no report.
int main(int argc, char** argv) {
  modscout::OpenStandardDescriptors();
  const modscout::ProgramWords words = modscout::ReadOptions(argc, argv);
  if (words.asked == modscout::Asked::kHelp) return Answer(kHelp);
  if (words.asked == modscout::Asked::kVersion) return Answer(kVersion);
  // The array handed over belongs to words, which must stay alive for the whole run. RunFinder
  // never returns: it leaves through EndProgram, even when it only shows the usage line.
  modscout::RunProgram(static_cast<int>(words.words.size()), words.words.data(),
                       modscout::RunFinder);
}
