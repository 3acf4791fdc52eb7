// The screen, the command interpreter, the program's start and end, and the
// run-time error report through which every failing service ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace modscout {

// The start of the program: takes over the screen and the keyboard, notes
// whether standard input and output are the console, remembers the words.
void StartProgram(int argc, const char* const* argv);

void ClearScreen();
void MoveCursor(int16_t row, int16_t column, Where where = Where::current());
void ShowLine(const Text& text);
void RunCommand(const Text& command_line, Where where = Where::current());

[[noreturn]] void EndProgram(Where where = Where::current());
[[noreturn]] void RaiseError(int number, Where where = Where::current());
// A start-up or memory failure: message only, no location, no key wait.
[[noreturn]] void ShortReport(const Text& message);

// The message of an error number, "Unprintable error" when it has none.
Text ErrorMessage(int number);
// "SSSS:OOOO" naming a call site in the finder's code.
Text ErrorLocation(Where where);

bool StandardInputIsConsole();
bool StandardOutputIsConsole();

// Test seam: when set, RaiseError calls this instead of reporting and ending
// (a test hook throws, so the failing operation still does not complete).
using ErrorHook = void (*)(int number, Where where);
void SetErrorHookForTesting(ErrorHook hook);

// --- Shared by the services of this header (the finder calls none of these).

// Console flags, signal handlers, raw keyboard, the screen's size and the
// system cursor as the program's cursor.
void StartConsole();
// Console output (the error report, the built-in interpreter): on the screen
// at the program's cursor, teletype style, when standard output is the
// console; otherwise written to standard output.
void WriteConsoleBytes(std::string_view bytes);
// Hands the terminal to a command in the state found at start (visible
// cursor at the program's cursor), and takes it back afterwards, the
// program's cursor then being where the command left the terminal's cursor.
void LendConsoleToCommand();
void TakeBackConsoleFromCommand();
// The terminal back as found at start (mode, scrolling region, auto-wrap),
// its cursor shown at the program's cursor. Channels are not touched.
void ReleaseConsole();
// ReleaseConsole, then exit status 0.
[[noreturn]] void LeaveProgram();

// The command interpreter's path from environment entries "NAME=value":
// the first entry starting exactly with "COMSPEC=", else "\COMMAND.COM".
Text InterpreterPath(const std::vector<std::string>& environment);
// Whether the path's last component (split at / and \) is COMMAND.COM in
// any case: such commands run in the built-in interpreter.
bool IsBuiltInInterpreter(const Text& path);
// The interpreter path of this run's environment.
Text CurrentInterpreterPath();

}  // namespace modscout
