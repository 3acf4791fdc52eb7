// The channel operations, on the channel table of the run; the errors the
// table returns are raised here.
#include "services/text_file.h"

#include "services/channels/channel_file.h"
#include "services/channels/channel_table.h"
#include "services/common/error_numbers.h"
#include "services/error_report.h"
#include "services/host/host_errors.h"
#include "services/run_channels.h"
#include "services/run_context.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

// Raises the error, if there is one.
void Check(const ChannelError& error) {
  // RaiseChannelError does not come back, so code after a Check runs only when the table reported
  // no error.
  if (error) RaiseChannelError(error);
}

// The channel open for input on the number; `wrong_mode` when it is open
// for output.
InputChannel& InputOrRaise(int channel, int wrong_mode, Where where) {
  InputChannel* input = nullptr;
  // The table fills in the pointer only on success; on an error Check leaves the function, so the
  // null pointer is never dereferenced.
  Check(RunChannels().InputOrError(channel, wrong_mode, where, input));
  return *input;
}

}  // namespace

ChannelTable& RunChannels() { return TheRun().channels(); }

std::string ShownName(const std::string& host_path) { return Escaped(ShownPath(host_path)); }

// Calls the two-argument ShownName, not the one above. The result has not been through Escaped;
// the one-argument form adds that.
std::string ShownPath(const std::string& host_path) {
  return ShownName(TheRun().drive().host_root(), host_path);
}

// The note, if the error carries one, must be written before RaiseError, which ends the function.
// An error without a note goes straight to its number and place.
void RaiseChannelError(const ChannelError& error) {
  if (const ChannelNote* note = error.note()) {
    switch (note->kind) {
      case ChannelNote::Kind::kHostFailure:
        // A pending flush that fails comes first.
        FlushPendingOutput();
        // Reached only when the flush raised nothing. FlushPendingOutput passes its own result
        // through Check, so a failing flush re-enters this function with its own error, and the
        // present one is neither noted nor raised.
        NoteFailure(ShownName(note->host_path), host::ReasonOf(note->host_errno));
        break;
      case ChannelNote::Kind::kLineTooLong:
        NoteLineTooLong(ShownName(note->host_path), note->line_number, kMaxTextLength);
        break;
      case ChannelNote::Kind::kReason:
        NoteFailure(note->subject, note->reason);
        break;
      case ChannelNote::Kind::kFileReason:
        NoteFailure(ShownName(note->host_path), note->reason);
        break;
    }
  }
  RaiseError(error.number(), error.where());
}

void OpenInput(const Text& name, int channel, Where where) {
  Check(RunChannels().OpenInput(name, channel, where));
}

void OpenOutput(const Text& name, int channel, Where where) {
  Check(RunChannels().OpenOutput(name, channel, where));
}

void OpenOutput(const Text& name, int channel, const OutputRules& rules, Where where) {
  Check(RunChannels().OpenOutput(name, channel, where, rules));
}

Text ReadLine(int channel, Where where) {
  Text line;
  ReadLine(channel, line, where);
  return line;
}

// On a channel open for output this raises kInputPastEnd, where AtEnd raises kBadFileMode; the
// tests expect 62 and 54.
void ReadLine(int channel, Text& line, Where where) {
  Check(InputOrRaise(channel, kInputPastEnd, where).ReadLine(line, where));
}

bool AtEnd(int channel, Where where) {
  bool at_end = false;
  Check(InputOrRaise(channel, kBadFileMode, where).AtEnd(at_end, where));
  return at_end;
}

std::string_view ReadBlock(int channel, Where where) {
  std::string_view block;
  Check(InputOrRaise(channel, kInputPastEnd, where).ReadBlock(block, where));
  return block;
}

void RaiseLineTooLong(int channel, int64_t line_number, Where where) {
  RaiseChannelError(InputOrRaise(channel, kInputPastEnd, where).LineTooLong(line_number, where));
}

void WriteText(int channel, const Text& text, Where where) {
  Check(RunChannels().Write(channel, text.data(), text.size(), where));
}

void WriteLine(int channel, const Text& text, Where where) {
  Check(RunChannels().WriteLine(channel, text, where));
}

void WriteCalls(int channel, std::string_view bytes, const WriteCall* calls, size_t count) {
  Check(RunChannels().WriteCalls(channel, bytes, calls, count));
}

// The zero is only a starting value: on an error Check leaves before it could be returned as a
// length.
int32_t FileLength(int channel, Where where) {
  int32_t length = 0;
  Check(RunChannels().Length(channel, where, length));
  return length;
}

void CloseChannel(int channel, Where where) { Check(RunChannels().Close(channel, where)); }

// Without an installed run there is no channel table to reach, so the call does nothing.
// CloseChannel has no such guard and needs a run.
void CloseAll(Where where) {
  if (InstalledRun() != nullptr) Check(RunChannels().CloseAll(where));
}

// Guarded like CloseAll. It also runs in the middle of reporting a host failure, so it may itself
// raise.
void FlushPendingOutput() {
  if (InstalledRun() != nullptr) Check(RunChannels().FlushPending());
}

}  // namespace modscout
