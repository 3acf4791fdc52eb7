// RunCommand: a command line handed to the command interpreter, either the
// built-in one or the host program COMSPEC names.
#include "services/command.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/command_parts.h"
#include "dos/drive.h"
#include "dos/interpreter.h"
#include "dos/names.h"
#include "os/process.h"
#include "os/signals.h"
#include "services/common/error_numbers.h"
#include "services/console/console.h"
#include "services/error_report.h"
#include "services/host/host_errors.h"
#include "services/run_channels.h"
#include "services/run_context.h"
#include "services/text.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

constexpr size_t kLongestCommandLine = 124;
constexpr const char* kDefaultInterpreter = "\\COMMAND.COM";

// A resolved DOS path as the notes name a file of the start directory:
// C:\FILETEMP.001 gives FILETEMP.001, C:\SUB\A.TXT gives SUB\A.TXT.
std::string ShownDosName(std::string_view dos_path) {
  constexpr std::string_view kRoot = "C:\\";
  if (dos_path.starts_with(kRoot)) dos_path.remove_prefix(kRoot.size());
  return std::string(dos_path);
}

// Why a redirection was refused, in the note's words.
std::string RefusalReason(int error) {
  if (error == EEXIST) return "is there already; the listing is made only as a new file";
  return host::ReasonOf(error);
}

// "/usr/bin/sh exited with status 2", "... was ended by signal 9 (Killed)".
std::string HowItEnded(std::string_view interpreter, const os::ProgramEnd& end) {
  std::string text = std::string(interpreter);
  if (end.exited) return text + " exited with status " + std::to_string(end.code);
  return text + " was ended by signal " + std::to_string(end.code) + " (" + ::strsignal(end.code) +
         ")";
}

// The file a DEL (or ERASE) command line names, when it names one file, no
// wildcard, and that file is there: its name as the notes show it; empty
// otherwise.
std::string FileLeftByDel(std::string_view command_line, dos::Drive& drive) {
  dos::Arguments arguments;
  const std::string_view verb = dos::SplitCommand(command_line, arguments);
  if ((!dos::IsVerb(verb, "DEL") && !dos::IsVerb(verb, "ERASE")) || arguments.names.empty()) {
    return {};
  }
  dos::DosPath path;
  if (dos::ResolveCommandName(arguments.names.front(), path, false) != dos::NameError::kNone) {
    return {};
  }
  // The command may have made files the drive has not seen: a name it does
  // not know is looked for on the host too.
  const dos::HostLocation location = drive.Locate(path);
  const bool there =
      location.found == dos::Found::kFile || location.found == dos::Found::kDirectory ||
      (location.found == dos::Found::kMissing && drive.StatusOf(location.host_path).has_value());
  return there ? ShownName(location.host_path) : std::string();
}

}  // namespace

bool IsBuiltInInterpreter(std::string_view path) {
  constexpr std::string_view kBuiltIn = "COMMAND.COM";
  if (path.size() < kBuiltIn.size()) return false;
  const size_t leaf_start = path.size() - kBuiltIn.size();
  if (leaf_start > 0 && path[leaf_start - 1] != '/' && path[leaf_start - 1] != '\\') return false;
  for (size_t i = 0; i < kBuiltIn.size(); ++i) {
    if (dos::CapitalOf(path[leaf_start + i]) != kBuiltIn[i]) return false;
  }
  return true;
}

// The host's lookup finds the first entry that starts exactly with
// "COMSPEC=".
Text InterpreterPath() {
  const char* value = std::getenv("COMSPEC");
  return value != nullptr ? Text(value) : Text(kDefaultInterpreter);
}

void RunCommand(const Text& command_line, Where where) {
  // The command sees the files as written so far.
  FlushPendingOutput();
  if (command_line.size() > kLongestCommandLine) {
    NoteFailure(command_line, "command line of " + std::to_string(command_line.size()) +
                                  " characters, longer than the 124 the command interpreter takes");
    RaiseError(kIllegalFunctionCall, where);
  }

  // Looked up for each command: the environment may have changed.
  const Text interpreter = InterpreterPath();
  RunContext& run = TheRun();
  Console& console = run.console();
  if (IsBuiltInInterpreter(interpreter)) {
    // The run's commands redirect only into its work files, each made anew.
    dos::RedirectionReport redirection;
    redirection.create_new = true;
    dos::ListedDirectory listed;
    const int error = dos::RunBuiltInCommand(
        command_line, [&console](std::string_view bytes) { console.WriteBytes(bytes); },
        run.drive(), &redirection, &listed);
    // The finder looks for the names of a listing in the current directory.
    if (!listed.path.components.empty()) {
      NoteListingOfOtherDirectory(ShownDosName(listed.path.Text()), ShownPath(listed.host_path),
                                  listed.name_within);
    }
    if (redirection.refused != 0) {
      NoteFailure(ShownDosName(redirection.target), RefusalReason(redirection.refused));
      RaiseError(host::OpenOutputError(redirection.refused).number, where);
    }
    if (redirection.created.is_open()) {
      run.work_files().NoteCreated(redirection.target, std::move(redirection.created));
    }
    // Output that could not be written whole is told where the work file
    // is read back; where it could not be taken away either, at once, as
    // the end of the run.
    if (redirection.unwritten != 0) {
      run.work_files().NoteNotWrittenWhole(redirection.target, redirection.unwritten);
    }
    if (error != 0) {
      NoteFailure(ShownDosName(redirection.target), host::ReasonOf(error));
      RaiseError(host::TransferError(error).number, where);
    }
    return;
  }

  console.LendToCommand();
  int start_error = 0;
  os::ProgramEnd end;
  const os::StartResult result =
      os::RunHostProgram(interpreter, {"/C", command_line}, &start_error, &end);
  // Ctrl-C (or the quit key) on the terminal ended the command: it meant the
  // run, which ends by the same signal, as a shell's job would.
  if (result == os::StartResult::kRan && os::EndedByKeyboardKey(end)) os::EndBySignal(end.code);
  console.TakeBackFromCommand();
  if (result != os::StartResult::kRan) {
    NoteFailure(interpreter + " (COMSPEC)", std::strerror(start_error));
  }
  if (result == os::StartResult::kNoResources) RaiseError(kOutOfMemory, where);
  if (result == os::StartResult::kCannotStart) RaiseError(kIllegalFunctionCall, where);
  const std::string how_it_ended = HowItEnded(interpreter, end);
  run.work_files().NoteCommandEnded(run.drive(), how_it_ended);
  // The run goes on as after any command; only the user hears of it.
  if (const std::string left = FileLeftByDel(command_line, run.drive()); !left.empty()) {
    NoteFailure(left,
                "still there after \"" + std::string(command_line) + "\" (" + how_it_ended + ")");
  }
}

}  // namespace modscout
