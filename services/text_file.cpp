// The channel operations, on the channel table of the run.
#include "services/text_file.h"

#include "services/channel_table.h"
#include "services/error_numbers.h"
#include "services/run_context.h"

namespace modscout {
namespace channel_lines {
// While this is null, On gives nullptr, so the inline ReadLine and AtEnd always take the
// out-of-line versions below.
constinit LineCursor* in_hand = nullptr;
}  // namespace channel_lines

namespace {

// The channels of the run installed now.
ChannelTable& Channels() { return TheRun().channels(); }

}  // namespace

void OpenInput(const Text& name, int channel, Where where) {
  Channels().OpenInput(name, channel, where);
}

void OpenOutput(const Text& name, int channel, Where where) {
  Channels().OpenOutput(name, channel, where);
}

// Calls the inline three-argument form, so a line already in hand is taken without going through
// the channel.
Text ReadLine(int channel, Where where) {
  Text line;
  ReadLine(channel, line, where);
  return line;
}

// Reached when no plain line is in hand. InputOn gives null for a number not open for input, and
// RaiseNotOpenAs must not return, since input is dereferenced next.
void channel_lines::ReadLine(int channel, Text& line, Where where) {
  InputChannel* input = Channels().InputOn(channel);
  if (input == nullptr) Channels().RaiseNotOpenAs(channel, kInputPastEnd, where);
  input->ReadLine(line, where);
}

// Passes kBadFileMode where ReadLine passes kInputPastEnd, so the same misuse of an output channel
// raises a different error in each.
bool channel_lines::AtEnd(int channel, Where where) {
  InputChannel* input = Channels().InputOn(channel);
  if (input == nullptr) Channels().RaiseNotOpenAs(channel, kBadFileMode, where);
  return input->AtEnd(where);
}

void WriteText(int channel, const Text& text, Where where) {
  Channels().Write(channel, text.data(), text.size(), where);
}

void WriteLine(int channel, const Text& text, Where where) {
  Channels().WriteLine(channel, text, where);
}

void WriteCalls(int channel, std::string_view bytes, const WriteCall* calls, size_t count) {
  Channels().WriteCalls(channel, bytes, calls, count);
}

int32_t FileLength(int channel, Where where) { return Channels().Length(channel, where); }

void CloseChannel(int channel, Where where) { Channels().Close(channel, where); }

// Does nothing when no run is installed, whereas the operations above go straight to TheRun().
void CloseAll(Where where) {
  if (InstalledRun() != nullptr) Channels().CloseAll(where);
}

void PassDueOutput() {
  if (InstalledRun() != nullptr) Channels().PassDue();
}

}  // namespace modscout
