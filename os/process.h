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

// Runs the program at `path` with argv {path, arguments...}, this process's
// environment and current directory, and waits until it has ended. While it
// runs, the keyboard's interrupt and quit keys act on it, not on us; a signal
// that ends this program meanwhile is sent on to it. When it cannot be
// started, `start_error` (if given) receives the host's errno.
StartResult RunHostProgram(const std::string& path, const std::vector<std::string>& arguments,
                           int* start_error = nullptr);

// The entries of this process's environment, "NAME=value", in their order.
std::vector<std::string> EnvironmentEntries();

}  // namespace modscout::os
