// RunCommand: a command line handed to the command interpreter, either the
// built-in one or the host program COMSPEC names.
#include "services/commands/command.h"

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
#include "services/errors/error_numbers.h"
#include "services/errors/host_errors.h"
#include "services/errors/run_error.h"
#include "services/files/channel_file.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "services/notes/user_notes.h"
#include "services/screen/console.h"
#include "services/text/text.h"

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
  return ReasonOf(error);
}

// "/usr/bin/sh exited with status 2", "... was ended by signal 9 (Killed)".
std::string HowItEnded(std::string_view interpreter, const os::ProgramEnd& end) {
  std::string text = std::string(interpreter);
  if (end.exited) return text + " exited with status " + std::to_string(end.code);
  return text + " was ended by signal " + std::to_string(end.code) + " (" + ::strsignal(end.code) +
         ")";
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

std::string Commands::FileLeftByDel(std::string_view command_line) {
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
  const dos::HostLocation location = drive_.Locate(path);
  const bool there =
      location.found == dos::Found::kFile || location.found == dos::Found::kDirectory ||
      (location.found == dos::Found::kMissing && drive_.StatusOf(location.host_path).has_value());
  return there ? Escaped(ShownPath(drive_.host_root(), location.host_path)) : std::string();
}

void Commands::RunCommand(const Text& command_line, Where where) {
  // The command sees the files as written so far.
  channels_.FlushPending();
  if (command_line.size() > kLongestCommandLine) {
    throw RunError(kIllegalFunctionCall, where,
                   command_line + ": command line of " + std::to_string(command_line.size()) +
                       " characters, longer than the 124 the command interpreter takes");
  }
  // Looked up for each command: the environment may have changed.
  const Text interpreter = InterpreterPath();
  if (IsBuiltInInterpreter(interpreter)) {
    RunBuiltIn(command_line, where);
  } else {
    RunOnHost(interpreter, command_line, where);
  }
}

void Commands::RunDel(const Text& name, Where where) {
  constexpr std::string_view kDel = "DEL ";
  if (!dos::IsLoneWord(name) || kDel.size() + name.size() > kLongestCommandLine) {
    RunCommand(Concatenate(kDel.data(), name, where), where);
    return;
  }
  // As RunCommand does, with a command line that needs no checking or
  // splitting: one verb and one word, nothing redirected, nothing listed.
  channels_.FlushPending();
  const Text interpreter = InterpreterPath();
  if (!IsBuiltInInterpreter(interpreter)) {
    RunOnHost(interpreter, Concatenate(kDel.data(), name, where), where);
    return;
  }
  dos::DeleteLoneWord(
      name, [this](std::string_view bytes) { console_.WriteBytes(bytes); }, drive_, lone_delete_);
}

void Commands::RunBuiltIn(const Text& command_line, Where where) {
  // The run's commands redirect only into its work files, each made anew.
  dos::RedirectionReport redirection;
  redirection.create_new = true;
  dos::ListedDirectory listed;
  const int error = dos::RunBuiltInCommand(
      command_line, [this](std::string_view bytes) { console_.WriteBytes(bytes); }, drive_,
      &redirection, &listed);
  // A listing of another directory is noted: the names it gives are opened in the current one.
  if (!listed.path.components.empty()) {
    notes_.ListingOfOtherDirectory(ShownDosName(listed.path.Text()),
                                   ShownPath(drive_.host_root(), listed.host_path),
                                   listed.name_within);
  }
  if (redirection.refused != 0) {
    throw RunError(ErrorNumberOf(Operation::kOpenOutput, redirection.refused), where,
                   ShownDosName(redirection.target) + ": " + RefusalReason(redirection.refused));
  }
  if (redirection.created.is_open()) {
    work_files_.NoteCreated(redirection.target, std::move(redirection.created));
  }
  // Output that could not be written whole is told where the work file is
  // read back; where it could not be taken away either, at once, as the end
  // of the run.
  if (redirection.unwritten != 0) {
    work_files_.NoteNotWrittenWhole(redirection.target, redirection.unwritten);
  }
  if (error != 0) {
    throw RunError(ErrorNumberOf(Operation::kTransfer, error), where,
                   ShownDosName(redirection.target) + ": " + ReasonOf(error));
  }
}

void Commands::RunOnHost(const Text& interpreter, const Text& command_line, Where where) {
  console_.SuspendForCommand();
  int start_error = 0;
  os::ProgramEnd end;
  const os::StartResult result =
      os::RunHostProgram(interpreter, {"/C", command_line}, &start_error, &end);
  // Ctrl-C (or the quit key) on the terminal ended the command: it meant the
  // run, which ends by the same signal, as a shell's job would.
  if (result == os::StartResult::kRan && os::EndedByKeyboardKey(end)) os::EndBySignal(end.code);
  console_.ResumeAfterCommand();
  if (result != os::StartResult::kRan) {
    const std::string note = interpreter + " (COMSPEC): " + std::strerror(start_error);
    if (result == os::StartResult::kNoResources) throw RunError(kOutOfMemory, where, note);
    throw RunError(kIllegalFunctionCall, where, note);
  }
  const std::string how_it_ended = HowItEnded(interpreter, end);
  work_files_.NoteCommandEnded(drive_, how_it_ended);
  // The run goes on as after any command; only the user hears of it.
  if (const std::string left = FileLeftByDel(command_line); !left.empty()) {
    notes_.Failure(
        left, "still there after \"" + std::string(command_line) + "\" (" + how_it_ended + ")");
  }
}

}  // namespace modscout
