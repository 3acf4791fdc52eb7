// The screen, the command interpreter, the program's start and end, and the
// run-time error report through which every failing service ends the program.
#pragma once

#include <cstdint>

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

}  // namespace modscout
