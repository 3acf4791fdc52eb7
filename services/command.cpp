// RunCommand: a command line handed to the command interpreter, either the
// built-in one or the host program COMSPEC names.
#include "services/command.h"

#include <cstring>
#include <string>
#include <vector>

#include "dos/interpreter.h"
#include "os/process.h"
#include "services/console.h"
#include "services/drive.h"
#include "services/error_numbers.h"
#include "services/error_report.h"
#include "services/host_errors.h"
#include "services/text.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

constexpr size_t kLongestCommandLine = 124;
constexpr std::string_view kComspecPrefix = "COMSPEC=";
constexpr const char* kDefaultInterpreter = "\\COMMAND.COM";

}  // namespace

Text InterpreterPath(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (entry.starts_with(kComspecPrefix)) return entry.substr(kComspecPrefix.size());
  }
  return kDefaultInterpreter;
}

bool IsBuiltInInterpreter(const Text& path) {
  const size_t separator = path.find_last_of("/\\");
  const Text leaf = separator == Text::npos ? path : path.substr(separator + 1);
  return UpperCase(leaf) == "COMMAND.COM";
}

Text CurrentInterpreterPath() { return InterpreterPath(os::EnvironmentEntries()); }

void RunCommand(const Text& command_line, Where where) {
  if (command_line.size() > kLongestCommandLine) {
    NoteFailure(command_line, "command line of " + std::to_string(command_line.size()) +
                                  " characters, longer than the 124 the command interpreter takes");
    RaiseError(kIllegalFunctionCall, where);
  }

  const Text interpreter = CurrentInterpreterPath();
  if (IsBuiltInInterpreter(interpreter)) {
    // Output that could not be written whole nor taken away ends the run.
    if (int error = dos::RunBuiltInCommand(
            command_line, [](std::string_view bytes) { WriteConsoleBytes(bytes); },
            host::RunDrive().dos_drive())) {
      RaiseError(host::TransferError(error), where);
    }
    return;
  }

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
