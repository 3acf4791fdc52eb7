// The Linux terminal behind the screen and the keyboard: raw mode, ANSI
// output, size, cursor position, key bytes.
#pragma once

#include <string>

namespace modscout::platform {

// Key bytes the keyboard terminal has waiting, waiting at most timeout_ms
// for the first one (0: never waits). Empty when none came.
std::string ReadTerminalBytes(int timeout_ms);

// Drops every key byte already typed.
void DiscardTerminalInput();

}  // namespace modscout::platform
