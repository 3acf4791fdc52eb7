// The program's start and its ends.
#include "services/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "os/file.h"
#include "os/standard_descriptors.h"
#include "services/commands/command.h"
#include "services/errors/error_messages.h"
#include "services/errors/run_error.h"
#include "services/run.h"
#include "services/text/text.h"

namespace modscout {
namespace {

// Reports under way: closing the channels may fail and report again, each
// time with one channel fewer open. The bound only guards against a closing
// that never makes progress.
constexpr int kMostNestedReports = 256;

constexpr std::chrono::milliseconds kPauseBeforeKeyWait{200};

// The built-in interpreter takes a "/" in the file specification (the tail
// up to its first blank) as part of the name, where a user may have meant a
// directory or a switch. The part before the last "/", as typed, is a
// directory to change to when the host has a directory of that path.
void NoteSlashForBuiltInInterpreter(Run& run, int argc, const char* const* argv) {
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
      directory.empty() ? std::nullopt : run.drive.StatusOf(directory);
  run.notes.SlashInSpecification(file_spec, status && status->is_directory ? directory : "", files);
}

// The terminal given back, the user's notes written, exit status 0; the
// channels are not touched.
[[noreturn]] void LeaveProgram(Run& run) {
  run.console.GiveBackTerminal();
  std::fflush(nullptr);
  // With the screen given back, the notes can no longer garble it.
  run.notes.Write();
  std::exit(0);
}

// The run-time error report: the message and the call site on the console,
// every channel closed, and, where both standard input and output are the
// console, a key awaited so that the user reads it before the screen is
// given back.
[[noreturn]] void ReportError(Run& run, RunError error) {
  for (int reports = 1;; ++reports) {
    // A pending flush of output fails first, if it fails: as the write that
    // made it, which came before.
    try {
      run.files.FlushPending();
    } catch (const RunError& earlier) {
      error = earlier;
    }
    if (!error.note().empty()) run.notes.Add(error.note());
    run.console.WriteBytes("\r\n" + ErrorMessage(error.number()) +
                           " in module MODSCOUT at address " + ErrorLocation(error.where()) +
                           "\r\n");
    if (reports > kMostNestedReports) break;
    try {
      run.files.CloseAll(error.where());
      break;
    } catch (const RunError& again) {
      error = again;
    }
  }
  if (run.console.StandardInputIsConsole() && run.console.StandardOutputIsConsole()) {
    run.console.WriteBytes("\r\nHit any key to return to system");
    run.keyboard.AwaitNewKey(kPauseBeforeKeyWait);
    run.console.WriteBytes("\r\n");
  }
  LeaveProgram(run);
}

// The short report of the system's refusal of memory: message only, no
// location, no key wait, written in pieces.
[[noreturn]] void ReportOutOfMemory(Run& run) {
  run.notes.OutOfMemory();
  run.console.WriteBytes("\r\n");
  run.console.WriteBytes("Out of memory");
  run.console.WriteBytes("\r\n");
  LeaveProgram(run);
}

// The program's logic run to its end, and the end made.
[[noreturn]] void Finish(Run& run, void (*logic)(Run& run)) {
  Where where;
  try {
    logic(run);
  } catch (const ProgramEnd& end) {
    where = end.where;
  } catch (const RunError& error) {
    ReportError(run, error);
  }
  // Text still buffered for a channel reaches its file.
  try {
    run.files.CloseAll(where);
  } catch (const RunError& error) {
    ReportError(run, error);
  }
  LeaveProgram(run);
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

void RunProgram(int argc, const char* const* argv, void (*logic)(Run& run)) {
  std::optional<Run> run;
  try {
    // Drive C: is the directory the program was started in, reached as the
    // process's current directory: a path relative to it needs no walk down
    // from the root, and keeps to that directory should its path change.
    run.emplace(".", argc, argv);
    if (argc > 1) run->notes.ExtraWords(argc - 1, argv[1]);
    NoteSlashForBuiltInInterpreter(*run, argc, argv);
    run->console.Start();
    Finish(*run, logic);
  } catch (const std::bad_alloc&) {
    if (!run) {
      os::WriteEveryByte(2, "modscout: Out of memory: the run could not be set up\n");
      std::exit(0);
    }
    ReportOutOfMemory(*run);
  }
}

}  // namespace modscout
