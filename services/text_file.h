// Numbered channels on text files: open, read or write line by line, ask the
// length, close. Every failure ends the program through the run-time error
// report; nothing returns an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/common/output_rules.h"
#include "services/common/text_lines.h"
#include "services/common/write_call.h"
#include "services/text.h"

namespace modscout {

void OpenInput(const Text& name, int channel, Where where = Where::current());
void OpenOutput(const Text& name, int channel, Where where = Where::current());
// The same under `rules`: an existing file that is not the program's own is
// refused with error 75, left as it was, and named in a note.
void OpenOutput(const Text& name, int channel, const OutputRules& rules,
                Where where = Where::current());
Text ReadLine(int channel, Where where = Where::current());
// The same, into `line`, whose storage is reused from one line to the next.
void ReadLine(int channel, Text& line, Where where = Where::current());
bool AtEnd(int channel, Where where = Where::current());
// The next block of the bytes of the file open for input on the channel,
// as they stand, for a reader that applies the reading rules itself; empty
// at the end. Valid until the next call on the channel. A file is read
// kInputBlockSize bytes at a time from its start.
std::string_view ReadBlock(int channel, Where where = Where::current());
// What such a reader found in the file open for input on the channel: a
// line, number `line_number`, too long (noted, then error 5).
[[noreturn]] void RaiseLineTooLong(int channel, int64_t line_number, Where where);

void WriteText(int channel, const Text& text, Where where = Where::current());
void WriteLine(int channel, const Text& text, Where where = Where::current());
// Bytes that several writes on the channel would write one after the other,
// in one call (see WriteCall).
void WriteCalls(int channel, std::string_view bytes, const WriteCall* calls, size_t count);
int32_t FileLength(int channel, Where where = Where::current());
void CloseChannel(int channel, Where where = Where::current());
void CloseAll(Where where = Where::current());

}  // namespace modscout
