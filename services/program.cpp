// The program's start and its normal end.
#include "services/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "os/file.h"
#include "os/standard_descriptors.h"
#include "services/command.h"
#include "services/console/console.h"
#include "services/run_context.h"
#include "services/text.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {

namespace {

// The built-in interpreter takes a "/" in the file specification (the tail
// up to its first blank) as part of the name, where a user may have meant a
// directory or a switch. The part before the last "/", as typed, is a
// directory to change to when the host has a directory of that path.
void NoteSlashForBuiltInInterpreter(int argc, const char* const* argv) {
  if (!IsBuiltInInterpreter(InterpreterPath())) return;
  const Text raw = RawCommandTail(argc, argv);
  const Text tail = NormaliseCommandTail(raw);
  const std::string_view file_spec = std::string_view(tail).substr(0, tail.find(' '));
  if (file_spec.find('/') == std::string_view::npos) return;
  // The tail as typed, with its letters as they were: the leading blanks
  // are all the normalising drops before the file specification's end.
  const std::string_view typed =
      std::string_view(raw).substr(raw.find_first_not_of(' '), file_spec.size());
  const size_t slash = typed.rfind('/');
  const std::string directory(typed.substr(0, slash));
  std::string_view files = typed.substr(slash + 1);
  if (files.empty()) files = "*.*";
  const std::optional<dos::HostStatus> status =
      directory.empty() ? std::nullopt : TheRun().drive().StatusOf(directory);
  NoteSlashInSpecification(file_spec, status && status->is_directory ? directory : "", files);
}

}  // namespace

void OpenStandardDescriptors() {
  const int error = os::OpenClosedStandardDescriptors();
  if (error == 0) return;
  // Going on could take a pipe or a file of the run for standard input.
  os::WriteEveryByte(2, std::string("modscout: /dev/null: ") + std::strerror(error) +
                            ": a closed standard input, output or error cannot be opened on it\n");
  std::exit(0);
}

void StartProgram(int argc, const char* const* argv) {
  // Drive C: is the directory the program was started in, reached as the
  // process's current directory: a path relative to it needs no walk down
  // from the root, and keeps to that directory should its path change.
  static RunContext run(".");
  InstallRun(&run);
  SetCommandWords(argc, argv);
  if (argc > 1) NoteExtraWords(argc - 1, argv[1]);
  NoteSlashForBuiltInInterpreter(argc, argv);
  run.console().Start();
}

void EndProgram(Where where) {
  // Text still buffered for a channel reaches its file; a failure here ends the
  // program through its own error report.
  CloseAll(where);
  LeaveProgram();
}

void LeaveProgram() {
  TheRun().console().GiveBackTerminal();
  std::fflush(nullptr);
  // With the screen given back, the notes can no longer garble it.
  WriteUserNotes();
  std::exit(0);
}

}  // namespace modscout
