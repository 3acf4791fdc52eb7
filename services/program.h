// The program's start and its ends.
#pragma once

#include "services/text.h"

namespace modscout {

// The very first step of the program, before anything opens a file: a
// closed standard input, output or error is opened on the null device, so
// that no file of the run takes its place. Where that cannot be done, the
// program ends at once with a note on standard error.
void OpenStandardDescriptors();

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
