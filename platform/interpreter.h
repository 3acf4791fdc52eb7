// The built-in command interpreter: DIR, DEL and ERASE on drive C:, with
// output redirection. It parses the command line itself; no shell is used.
#pragma once

#include <functional>
#include <string_view>

#include "platform/dos_fs.h"

namespace modscout::platform {

// Receives interpreter output that is not redirected (CR LF line ends).
using ConsoleWriter = std::function<void(std::string_view bytes)>;

void RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console);

// The same on a given drive (DosFileSystem::Current() above).
void RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console,
                       DosFileSystem& drive);

}  // namespace modscout::platform
