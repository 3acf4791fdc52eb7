// The channel operations, on the channel table of the run.
#include "services/text_file.h"

#include "services/channel_table.h"
#include "services/error_numbers.h"
#include "services/run_context.h"
#include "services/system.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

// The channels of the run installed now.
ChannelTable& Channels() { return TheRun().channels(); }

// The channel open for input on the number; `wrong_mode` when it is open
// for output.
InputChannel& InputOrRaise(int channel, int wrong_mode, Where where) {
  InputChannel* input = Channels().InputOn(channel);
  if (input == nullptr) Channels().RaiseNotOpenAs(channel, wrong_mode, where);
  return *input;
}

}  // namespace

void OpenInput(const Text& name, int channel, Where where) {
  Channels().OpenInput(name, channel, where);
}

void OpenOutput(const Text& name, int channel, Where where) {
  Channels().OpenOutput(name, channel, where);
}

Text ReadLine(int channel, Where where) {
  Text line;
  ReadLine(channel, line, where);
  return line;
}

void ReadLine(int channel, Text& line, Where where) {
  InputOrRaise(channel, kInputPastEnd, where).ReadLine(line, where);
}

bool AtEnd(int channel, Where where) {
  return InputOrRaise(channel, kBadFileMode, where).AtEnd(where);
}

std::string_view ReadBlock(int channel, Where where) {
  return InputOrRaise(channel, kInputPastEnd, where).ReadBlock(where);
}

void NoteLineFeedsAlone(int channel) {
  if (const InputChannel* input = Channels().InputOn(channel)) {
    NoteLineFeedFile(ShownName(input->file().host_path));
  }
}

void RaiseLineTooLong(int channel, int64_t line_number, Where where) {
  const InputChannel& input = InputOrRaise(channel, kInputPastEnd, where);
  NoteLineTooLong(ShownName(input.file().host_path), line_number, kMaxTextLength);
  RaiseError(kIllegalFunctionCall, where);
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

void CloseAll(Where where) {
  if (InstalledRun() != nullptr) Channels().CloseAll(where);
}

void PassDueOutput() {
  if (InstalledRun() != nullptr) Channels().PassDue();
}

}  // namespace modscout
