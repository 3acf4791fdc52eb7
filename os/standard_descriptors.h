// Standard input, output and error made sure to be open before the program
// opens anything of its own.
#pragma once

namespace modscout::os {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later (the terminal, a pipe, a report) can
// land on one of them and be taken for standard input, output or error.
// Returns 0, or the errno of the open that failed (the descriptors before it
// are open then).
int OpenClosedStandardDescriptors();

}  // namespace modscout::os
