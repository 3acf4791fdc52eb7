// The program's start and its ends: a run made, the program's logic run on it, and
// whatever ends it (its end, a key, a run-time error, no memory)
// turned into the program's end here, once.
#pragma once

namespace modscout {

class Run;

// The very first step of the program, before anything opens a file: a
// closed standard input, output or error is opened on the null device, so
// that no file of the run takes its place. Where that cannot be done, the
// program ends at once with a note on standard error.
void OpenStandardDescriptors();

// Takes over the screen and the keyboard and runs `logic` on a run in the
// start directory for the words argv[1..]. However it ends, every
// channel is closed, a run-time error is reported, the terminal is given
// back and the user's notes are written; the exit status is 0.
[[noreturn]] void RunProgram(int argc, const char* const* argv, void (*logic)(Run& run));

}  // namespace modscout
