// The channels of a run: numbers 1 to 255, each free or holding one open
// file for input or for output. The table opens and closes them and keeps
// the sharing rule.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "dos/names.h"
#include "services/error_numbers.h"
#include "services/input_channel.h"
#include "services/output_channel.h"
#include "services/text.h"
#include "services/text_file.h"

namespace modscout {

class ChannelTable {
 public:
  static constexpr int kFirst = 1;
  static constexpr int kLast = 255;

  ChannelTable() = default;
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void OpenInput(const Text& name, int number, Where where);
  void OpenOutput(const Text& name, int number, Where where);

  // The channel open for input on the number, else nullptr.
  InputChannel* InputOn(int number) const {
    return IsNumber(number) ? inputs_[number].get() : nullptr;
  }
  // The same for output.
  OutputChannel* OutputOn(int number) const {
    return IsNumber(number) ? outputs_[number].get() : nullptr;
  }
  // A channel of the other mode was used: error `wrong_mode`, or 52 when
  // nothing is open on the number.
  [[noreturn]] void RaiseNotOpenAs(int number, int wrong_mode, Where where) const;

  // Writes bytes on an output channel (errors 52, 54 and those of passing).
  void Write(int number, const char* data, size_t size, Where where) {
    OutputChannel* output = OutputOn(number);
    if (output == nullptr) RaiseNotOpenAs(number, kBadFileMode, where);
    if (due_channel_ != number && due_channel_ != 0) PassDue();
    if (int error = output->Put(data, size, where)) {
      RaisePassError(number, error, output->failed_where());
    }
    if (output->has_due()) due_channel_ = number;
  }
  // Writes the text, then CR LF, as two writes made at `where`.
  void WriteLine(int number, std::string_view text, Where where) {
    Write(number, text.data(), text.size(), where);
    Write(number, "\r\n", 2, where);
  }
  // The same for the bytes of several writes (see modscout::WriteCalls).
  void WriteCalls(int number, std::string_view bytes, const WriteCall* calls, size_t count);
  // Carries out the passes that full transfer blocks have made, before
  // anything else can be seen: a failing one raises its error at the call
  // that made it, as if it had been carried out there.
  void PassDue();
  int32_t Length(int number, Where where);
  void Close(int number, Where where);
  void CloseAll(Where where);

 private:
  // The steps every open begins with: held output passed, the name resolved
  // into path_ and its text written into the channel's names (the storage
  // of `spare`'s taken over), the number checked free.
  ChannelFile StartOpening(const Text& name, int number, ChannelFile* spare, Where where);
  static bool IsNumber(int number) { return number >= kFirst && number <= kLast; }
  bool IsOpen(int number) const { return inputs_[number] || outputs_[number]; }
  void NoteOpened(int number) {
    if (number > highest_opened_) highest_opened_ = number;
  }
  void CheckFreeNumber(int number, Where where) const;
  bool OpenAnywhere(const std::string& path) const;
  // A work file opened for input that is not the very file the run
  // created is closed again: error 53.
  void CheckReadBack(ChannelFile& opened, Where where);
  // A failed pass outside the close, made at `where`: a full disk closes
  // the channel first.
  [[noreturn]] void RaisePassError(int number, int error, Where where);
  // An input channel opened on a file open for output: from now on every
  // pass of that output is carried out when it is due.
  void ReadWhileWritten(const std::string& path);
  // Closes the file and frees the number; returns 0 or the error number.
  int Release(int number);

  std::array<std::unique_ptr<InputChannel>, kLast + 1> inputs_;
  std::array<std::unique_ptr<OutputChannel>, kLast + 1> outputs_;
  // An output channel closed, kept to be opened again on another file.
  std::unique_ptr<OutputChannel> spare_output_;
  std::unique_ptr<InputChannel> spare_input_;
  // The name being opened, resolved: kept to reuse its storage.
  dos::DosPath path_;
  // The output channel with passes due, or 0: never more than one, so that
  // they are carried out in the order they were made.
  int due_channel_ = 0;
  // No number above it has ever been opened: the searches of the open
  // channels stop there.
  int highest_opened_ = 0;
};

}  // namespace modscout
