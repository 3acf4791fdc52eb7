// The channels of a run: numbers 1 to 255, each free or holding one open
// file for input or for output. The table opens and closes them and keeps
// the sharing rule. Every operation returns its error (see ChannelError).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "dos/names.h"
#include "services/channels/channel_error.h"
#include "services/channels/input_channel.h"
#include "services/channels/output_channel.h"
#include "services/channels/work_file_claims.h"
#include "services/common/error_numbers.h"
#include "services/common/output_rules.h"
#include "services/common/where.h"
#include "services/common/write_call.h"

namespace modscout {

class ChannelTable {
 public:
  static constexpr int kFirst = 1;
  static constexpr int kLast = 255;

  // Channels on the files of `drive`; the work files of `work_files` are
  // made anew and read back only as the very files made.
  ChannelTable(dos::Drive& drive, WorkFileClaims& work_files)
      : drive_(drive), work_files_(work_files) {}
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  ChannelError OpenInput(std::string_view name, int number, Where where);
  ChannelError OpenOutput(std::string_view name, int number, Where where,
                          const OutputRules& rules = {});

  // The channel open for input on the number, else nullptr.
  InputChannel* InputOn(int number) const {
    return IsNumber(number) ? inputs_[number].get() : nullptr;
  }
  // The same for output.
  OutputChannel* OutputOn(int number) const {
    return IsNumber(number) ? outputs_[number].get() : nullptr;
  }
  // The channel open for input on the number, into `input`; a channel open
  // for output is error `wrong_mode`, none open 52.
  ChannelError InputOrError(int number, int wrong_mode, Where where, InputChannel*& input) const {
    input = InputOn(number);
    return input != nullptr ? ChannelError() : NotOpenAs(number, wrong_mode, where);
  }

  // Writes bytes on an output channel (errors 52, 54 and those of flushing).
  ChannelError Write(int number, const char* data, size_t size, Where where) {
    OutputChannel* output = OutputOn(number);
    if (output == nullptr) return NotOpenAs(number, kBadFileMode, where);
    if (pending_channel_ != number && pending_channel_ != 0) {
      if (ChannelError error = FlushPending()) return error;
    }
    if (host::Failure failure = output->Put(data, size, where)) {
      return FlushError(number, failure, output->failed_where());
    }
    if (output->has_pending_flushes()) pending_channel_ = number;
    return {};
  }
  // Writes the text, then CR LF, as two writes made at `where`.
  ChannelError WriteLine(int number, std::string_view text, Where where) {
    if (ChannelError error = Write(number, text.data(), text.size(), where)) return error;
    return Write(number, "\r\n", 2, where);
  }
  // The same for the bytes of several writes (see WriteCall).
  ChannelError WriteCalls(int number, std::string_view bytes, const WriteCall* calls, size_t count);
  // Carries out the flushes that full buffers have made, before anything
  // else can be seen: a failing one is the error of the call that made it,
  // as if it had been carried out there.
  ChannelError FlushPending();
  // The file's length, into `length`.
  ChannelError Length(int number, Where where, int32_t& length);
  ChannelError Close(int number, Where where);
  // Closes every channel, up to the first that fails.
  ChannelError CloseAll(Where where);

 private:
  // The steps every open begins with: pending flushes carried out, the name
  // resolved into path_ and its text written into the channel's names (the
  // storage of `reused`'s taken over), the number checked free.
  ChannelError StartOpening(std::string_view name, int number, ChannelFile* reused,
                            ChannelFile& opened, Where where);
  static bool IsNumber(int number) { return number >= kFirst && number <= kLast; }
  bool IsOpen(int number) const { return inputs_[number] || outputs_[number]; }
  void NoteOpened(int number) {
    if (number > highest_opened_) highest_opened_ = number;
  }
  // A channel of the other mode was used: error `wrong_mode`, or 52 when
  // nothing is open on the number.
  ChannelError NotOpenAs(int number, int wrong_mode, Where where) const;
  ChannelError CheckFreeNumber(int number, Where where) const;
  bool OpenAnywhere(const std::string& path) const;
  // Where a file to open stands on the host, into `host_path`; whether it
  // was an ordinary file when its directory was read, into `listed_ordinary`.
  ChannelError Locate(dos::Use use, std::string& host_path, dos::Found& found, Where where,
                      bool* listed_ordinary = nullptr);
  // A work file opened for input that is not the very file the run
  // created is closed again: error 53.
  ChannelError CheckReadBack(ChannelFile& opened, Where where);
  // An existing file opened for output under `rules` that is not the
  // program's own is closed again: error 75, with the note of why. One of
  // this user's is narrowed to the permissions the rules give.
  ChannelError CheckReplaced(ChannelFile& opened, const OutputRules& rules,
                             const host::WritingOptions& options, Where where);
  // The process's umask, asked of the host once.
  unsigned CreationMask();
  // Error 53, with the note of why, when the claimed work file at `path`
  // (opened as `opened`, or not yet opened) is not the very file made.
  ChannelError RefusedReadBack(const std::string& path, const os::FileIdentity* opened,
                               Where where) const;
  // A failed flush outside the close, made at `where`: a full disk closes
  // the channel first.
  ChannelError FlushError(int number, const host::Failure& failure, Where where);
  // An input channel opened on a file open for output: from now on that
  // output writes every flush through as soon as it is made.
  void WriteThroughWhileRead(const std::string& path);
  // Closes the file and frees the number, keeping the channel for reuse.
  host::Failure Release(int number);
  // The files open for output that are not work files (the reports) are
  // named by the note of a signal that ends the run: they are cut short.
  void NameFilesCutShortBySignal();

  dos::Drive& drive_;
  WorkFileClaims& work_files_;
  std::array<std::unique_ptr<InputChannel>, kLast + 1> inputs_;
  std::array<std::unique_ptr<OutputChannel>, kLast + 1> outputs_;
  // The channel of each kind closed last, kept to be opened again on
  // another file with its storage.
  std::unique_ptr<OutputChannel> reusable_output_;
  std::unique_ptr<InputChannel> reusable_input_;
  // The channels open for output on files that are not work files.
  std::bitset<kLast + 1> written_for_user_;
  // The name being opened, resolved: kept to reuse its storage.
  dos::DosPath path_;
  // The output channel with pending flushes, or 0: never more than one, so
  // that they are carried out in the order they were made.
  int pending_channel_ = 0;
  // No number above it has ever been opened: the searches of the open
  // channels stop there.
  int highest_opened_ = 0;
  std::optional<unsigned> creation_mask_;
};

}  // namespace modscout
