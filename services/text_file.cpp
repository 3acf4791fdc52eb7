// The channel operations, on the channel table of the run.
#include "services/text_file.h"

#include "services/channel_table.h"
#include "services/error_numbers.h"

namespace modscout {
namespace channel_lines {
constinit std::array<LineCursor, kNumbers> in_hand;
}  // namespace channel_lines

namespace {

// The channels of this run; constant-initialised, so that it is there
// before anything runs and asks no guard on each use.
constinit ChannelTable channels(channel_lines::in_hand.data());

}  // namespace

void OpenInput(const Text& name, int channel, Where where) {
  channels.OpenInput(name, channel, where);
}

void OpenOutput(const Text& name, int channel, Where where) {
  channels.OpenOutput(name, channel, where);
}

Text ReadLine(int channel, Where where) {
  Text line;
  ReadLine(channel, line, where);
  return line;
}

void channel_lines::ReadLine(int channel, Text& line, Where where) {
  InputChannel* input = channels.InputOn(channel);
  if (input == nullptr) channels.RaiseNotOpenAs(channel, kInputPastEnd, where);
  input->ReadLine(line, where);
}

bool channel_lines::AtEnd(int channel, Where where) {
  InputChannel* input = channels.InputOn(channel);
  if (input == nullptr) channels.RaiseNotOpenAs(channel, kBadFileMode, where);
  return input->AtEnd(where);
}

void WriteText(int channel, const Text& text, Where where) {
  channels.Write(channel, text.data(), text.size(), where);
}

void WriteLine(int channel, const Text& text, Where where) {
  static constexpr char kLineEnd[] = {'\r', '\n'};
  channels.Write(channel, text.data(), text.size(), where);
  channels.Write(channel, kLineEnd, sizeof kLineEnd, where);
}

void WriteCalls(int channel, std::string_view bytes, const WriteCall* calls, size_t count) {
  channels.WriteCalls(channel, bytes, calls, count);
}

int32_t FileLength(int channel, Where where) { return channels.Length(channel, where); }

void CloseChannel(int channel, Where where) { channels.Close(channel, where); }

void CloseAll(Where where) { channels.CloseAll(where); }

void PassDueOutput() { channels.PassDue(); }

}  // namespace modscout
