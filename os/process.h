// Host programs started directly (never through a shell) and waited for,
// and the process environment they inherit.
#pragma once

#include <string>
#include <vector>

namespace modscout::os {

enum class StartResult {
  kRan,          // started and ended (however it ended)
  kCannotStart,  // missing, not executable, not a program
  kNoResources,  // no memory or no process slot
};

// How a program that ran ended.
struct ProgramEnd {
  bool exited = false;        // by exiting, else by a signal
  int code = 0;               // its exit status, or the signal's number
  bool had_terminal = false;  // its group had the terminal's foreground
};

// Ended by SIGINT or SIGQUIT while it had the terminal: by the keyboard's
// interrupt or quit key, as far as can be told.
bool EndedByKeyboardKey(const ProgramEnd& end);

// Runs the program at `path` with argv {path, arguments...}, this process's
// environment and current directory, in a process group of its own, and
// waits until it has ended. While it runs, the terminal's foreground is its
// group (when it was ours), so the keyboard's interrupt, quit and stop keys
// act on it and on the processes it starts; stopped from the keyboard, this
// program stops with it. Nothing it starts outlives it: once it has ended,
// however, what is left of its group is killed, and so is every process that
// left the group (this program is a child subreaper meanwhile, and adopts
// them as their parents end), with what those started. A signal that ends
// this program meanwhile is sent on to the group and to those that left it,
// and after a moment for the command to end on it the same follows. When it
// cannot be started, `start_error` (if given) receives the host's errno;
// when it ran, `end` (if given) how it ended.
StartResult RunHostProgram(const std::string& path, const std::vector<std::string>& arguments,
                           int* start_error = nullptr, ProgramEnd* end = nullptr);

}  // namespace modscout::os
