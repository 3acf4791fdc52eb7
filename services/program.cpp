// The program's start and its normal end.
#include "services/program.h"

#include <cstdio>
#include <cstdlib>

#include "services/console.h"
#include "services/run_context.h"
#include "services/text.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {

void StartProgram(int argc, const char* const* argv) {
  // Drive C: is the directory the program was started in, reached as the
  // process's current directory: a path relative to it needs no walk down
  // from the root, and keeps to that directory should its path change.
  static RunContext run(".");
  InstallRun(&run);
  SetCommandWords(argc, argv);
  if (argc > 1) NoteExtraWords(argc - 1, argv[1]);
  StartConsole();
}

void EndProgram(Where where) {
  // Text still held for a channel reaches its file; a failure here ends the
  // program through its own error report.
  CloseAll(where);
  LeaveProgram();
}

void LeaveProgram() {
  ReleaseConsole();
  std::fflush(nullptr);
  // With the screen given back, the notes can no longer garble it.
  WriteUserNotes();
  std::exit(0);
}

}  // namespace modscout
