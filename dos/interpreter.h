// The built-in command interpreter: DIR, DEL and ERASE on drive C:, with
// output redirection. It parses the command line itself; no shell is used.
// Nothing outside the drive is ever written, created or removed.
#pragma once

#include <functional>
#include <string_view>

#include "dos/drive.h"

namespace modscout::dos {

// Receives interpreter output that is not redirected (CR LF line ends).
using ConsoleWriter = std::function<void(std::string_view bytes)>;

// Runs one command line on `drive`. Only the line's last ">" or ">>"
// redirects; a redirection target is an ordinary file on the drive, reached
// with no symbolic link followed ("File creation error" otherwise). Output
// that cannot be written whole into it is taken away again, and the console
// says so. Returns 0, or the errno of the failed write when what was
// written could not be taken away (ENOSPC when the disk took no more).
int RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console,
                      DosFileSystem& drive);

}  // namespace modscout::dos
