// RunCommand: a command line handed to the command interpreter, either the
// built-in one or the host program COMSPEC names.
#include "services/command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dos/interpreter.h"
#include "dos/names.h"
#include "os/process.h"
#include "services/console.h"
#include "services/drive.h"
#include "services/error_numbers.h"
#include "services/error_report.h"
#include "services/host_errors.h"
#include "services/text.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

constexpr size_t kLongestCommandLine = 124;
constexpr std::string_view kComspecPrefix = "COMSPEC=";
constexpr const char* kDefaultInterpreter = "\\COMMAND.COM";

// The value of the first entry that starts exactly with "COMSPEC=".
Text ComspecOf(const std::vector<std::string>& entries) {
  for (std::string_view entry : entries) {
    if (entry.starts_with(kComspecPrefix)) return Text(entry.substr(kComspecPrefix.size()));
  }
  return kDefaultInterpreter;
}

}  // namespace

Text InterpreterPath(const std::vector<std::string>& environment) { return ComspecOf(environment); }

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

// The host's lookup finds the same entry: the first that starts exactly
// with "COMSPEC=".
Text CurrentInterpreterPath() {
  const char* value = std::getenv("COMSPEC");
  return value != nullptr ? Text(value) : Text(kDefaultInterpreter);
}

void RunCommand(const Text& command_line, Where where) {
  // The command sees the files as written so far.
  PassDueOutput();
  if (command_line.size() > kLongestCommandLine) {
    NoteFailure(command_line, "command line of " + std::to_string(command_line.size()) +
                                  " characters, longer than the 124 the command interpreter takes");
    RaiseError(kIllegalFunctionCall, where);
  }

  // Looked up for each command: the environment may have changed.
  const char* comspec = std::getenv("COMSPEC");
  const std::string_view interpreter_path = comspec != nullptr ? comspec : kDefaultInterpreter;
  if (IsBuiltInInterpreter(interpreter_path)) {
    // Output that could not be written whole nor taken away ends the run.
    if (int error = dos::RunBuiltInCommand(
            command_line, [](std::string_view bytes) { WriteConsoleBytes(bytes); },
            host::RunDrive().dos_drive())) {
      RaiseError(host::TransferError(error), where);
    }
    return;
  }

  const Text interpreter(interpreter_path);
  LendConsoleToCommand();
  int start_error = 0;
  const os::StartResult result =
      os::RunHostProgram(interpreter, {"/C", command_line}, &start_error);
  TakeBackConsoleFromCommand();
  if (result != os::StartResult::kRan) {
    NoteFailure(interpreter + " (COMSPEC)", std::strerror(start_error));
  }
  if (result == os::StartResult::kNoResources) RaiseError(kOutOfMemory, where);
  if (result == os::StartResult::kCannotStart) RaiseError(kIllegalFunctionCall, where);
}

}  // namespace modscout
