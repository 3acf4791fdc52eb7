// Numbered channels on text files: open, read or write line by line, ask the
// length, close. Every failure ends the program through the run-time error
// report; nothing returns an error code.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "services/text.h"

namespace modscout {

inline constexpr int kTransferBlockSize = 512;

void OpenInput(const Text& name, int channel, Where where = Where::current());
// Starts reading ahead the files that the list file `list_name` names, one
// per line, in that order, ready for SkipPlainLines with `stop_prefix`. For
// speed only: every file is still opened and read in its turn, and nothing
// is reported; a file that cannot be read ahead is read in its turn.
void ReadAheadFilesListedIn(const Text& list_name, std::string_view stop_prefix);
void OpenOutput(const Text& name, int channel, Where where = Where::current());
Text ReadLine(int channel, Where where = Where::current());
// The same, into `line`, whose storage is reused from one line to the next.
void ReadLine(int channel, Text& line, Where where = Where::current());
bool AtEnd(int channel, Where where = Where::current());

// Lines passed over in one step, and the last of them (up to four, the
// earliest first). The texts stay readable until the channel is used again.
struct SkippedLines {
  int64_t count = 0;
  int kept = 0;
  std::array<std::string_view, 4> last;
};
// Passes over the lines that ReadLine would give one after another from the
// bytes already read, as long as each is a plain line (ended by CR LF,
// without NUL, without an LF just before the CR) that does not start with
// `stop_prefix`. Stops before any other line, reading nothing from the file;
// a count of 0 says ReadLine must take the next line.
SkippedLines SkipPlainLines(int channel, std::string_view stop_prefix,
                            Where where = Where::current());
void WriteText(int channel, const Text& text, Where where = Where::current());
void WriteLine(int channel, const Text& text, Where where = Where::current());
int32_t FileLength(int channel, Where where = Where::current());
void CloseChannel(int channel, Where where = Where::current());
void CloseAll(Where where = Where::current());

}  // namespace modscout
