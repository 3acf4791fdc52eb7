// RunCommand: a command line handed to the command interpreter that
// COMSPEC names, the built-in one for COMMAND.COM.
#pragma once

#include <string_view>

#include "services/text.h"

namespace modscout {

void RunCommand(const Text& command_line, Where where = Where::current());

// The command interpreter's path, read from this process's environment as
// each command does: the value of the first entry starting exactly with
// "COMSPEC=", else "\COMMAND.COM".
Text InterpreterPath();
// Whether the path's last component (split at / and \) is COMMAND.COM in
// any case: such commands run in the built-in interpreter.
bool IsBuiltInInterpreter(std::string_view path);

}  // namespace modscout
