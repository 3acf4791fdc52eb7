// Standard output, collected and passed on in large pieces (before
// standard input is read, before another program starts, when the program
// ends, by a signal too), and a redirected standard input byte by byte.
#pragma once

#include <optional>
#include <string_view>

namespace modscout::os {

// Writes every byte to standard output; a refused write is dropped.
void WriteStandardOutput(std::string_view bytes);
void FlushStandardOutput();

// Standard error and standard output are one open file (2>&1): the same
// file, pipe or terminal.
bool StandardErrorIsStandardOutput();

// The next byte of a redirected standard input; nothing at its end (or when
// it cannot be read any more).
std::optional<char> ReadStandardInputByte();

}  // namespace modscout::os
