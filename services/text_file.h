// Numbered channels on text files: open, read or write line by line, ask the
// length, close. Every failure ends the program through the run-time error
// report; nothing returns an error code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/line_cursor.h"
#include "services/text.h"

namespace modscout {

void OpenInput(const Text& name, int channel, Where where = Where::current());
void OpenOutput(const Text& name, int channel, Where where = Where::current());
Text ReadLine(int channel, Where where = Where::current());

// The plain lines each channel number has in hand, kept by the channels:
// ReadLine and AtEnd take them inline, since the finder reads every line of
// every program file. Everything else goes through the channel.
namespace channel_lines {
inline constexpr size_t kNumbers = 256;
// The lines in hand of the run installed now (owned by it), or nullptr.
extern constinit LineCursor* in_hand;
inline LineCursor* On(int channel) {
  return in_hand != nullptr && static_cast<size_t>(channel) < kNumbers
             ? &in_hand[static_cast<size_t>(channel)]
             : nullptr;
}
void ReadLine(int channel, Text& line, Where where);
bool AtEnd(int channel, Where where);
}  // namespace channel_lines

// The same, into `line`, whose storage is reused from one line to the next.
inline void ReadLine(int channel, Text& line, Where where = Where::current()) {
  LineCursor* lines = channel_lines::On(channel);
  if (lines == nullptr || !lines->Take(line)) channel_lines::ReadLine(channel, line, where);
}
inline bool AtEnd(int channel, Where where = Where::current()) {
  const LineCursor* lines = channel_lines::On(channel);
  if (lines != nullptr && lines->HasLine()) return false;
  return channel_lines::AtEnd(channel, where);
}

void WriteText(int channel, const Text& text, Where where = Where::current());
void WriteLine(int channel, const Text& text, Where where = Where::current());
// Bytes that several writes on the channel would write one after the other,
// in one call: the bytes up to calls[i].end are those of a write made at
// calls[i].where. Each failure is that of the write it stands for.
struct WriteCall {
  size_t end;
  Where where;
};
void WriteCalls(int channel, std::string_view bytes, const WriteCall* calls, size_t count);
int32_t FileLength(int channel, Where where = Where::current());
void CloseChannel(int channel, Where where = Where::current());
void CloseAll(Where where = Where::current());

// Output channels hold the passes of full transfer blocks back; they are
// carried out here, before anything else of the run is seen (an error
// report, a note, a command): one that fails raises its error as if at the
// write that made it.
void PassDueOutput();

}  // namespace modscout
