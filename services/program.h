// The program's start and its ends.
#pragma once

#include "services/text.h"

namespace modscout {

// The start of the program: makes the run's drive, takes over the screen
// and the keyboard, notes whether standard input and output are the
// console, remembers the words.
void StartProgram(int argc, const char* const* argv);

// Closes every channel, gives the terminal back and ends with status 0.
[[noreturn]] void EndProgram(Where where = Where::current());
// The terminal given back, the user's notes written, exit status 0; the
// channels are not touched.
[[noreturn]] void LeaveProgram();

}  // namespace modscout
