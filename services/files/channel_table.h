// The channels of a run: numbers 1 to 255, each free or holding one open
// file for input or for output, and the operations on them: open, read or
// write line by line, ask the length, close. The table keeps the sharing
// rule. A failing operation throws its RunError, its note naming the file.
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
#include "services/errors/error_numbers.h"
#include "services/errors/where.h"
#include "services/files/file_read_ahead.h"
#include "services/files/input_channel.h"
#include "services/files/output_channel.h"
#include "services/files/output_rules.h"
#include "services/files/work_file_registry.h"
#include "services/files/write_call.h"
#include "services/text/text.h"

namespace modscout {

class ChannelTable {
 public:
  static constexpr int kFirst = 1;
  static constexpr int kLast = 255;

  // Channels on the files of `drive`; the work files of `work_files` are
  // made anew and read back only as the very files made.
  ChannelTable(dos::Drive& drive, WorkFileRegistry& work_files)
      : drive_(drive), work_files_(work_files) {}
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void OpenInput(std::string_view name, int number, Where where = Where::current()) {
    OpenInput(name, number, nullptr, where);
  }
  // The same, taking over the file `ahead` holds open instead of opening the
  // name again when the name stands, now, for that very file as it was read
  // (one look at the name, the open's other steps and failures as without
  // it); otherwise `ahead` is left as it was.
  void OpenInput(std::string_view name, int number, FileReadAhead* ahead,
                 Where where = Where::current());
  void OpenOutput(std::string_view name, int number, Where where = Where::current()) {
    OpenOutput(name, number, OutputRules(), where);
  }
  // The same under `rules`: an existing file that is not the program's own
  // is refused with error 75, left as it was, and named in a note.
  void OpenOutput(std::string_view name, int number, const OutputRules& rules,
                  Where where = Where::current());

  // The next line of the channel open for input into `line`, whose storage
  // is reused from one line to the next.
  void ReadLine(int number, Text& line, Where where = Where::current()) {
    Input(number, kInputPastEnd, where).ReadLine(line, where);
  }
  bool AtEnd(int number, Where where = Where::current()) {
    return Input(number, kBadFileMode, where).AtEnd(where);
  }
  // The next block of the bytes of the file open for input on the channel,
  // as they stand, for a reader that applies the reading rules itself;
  // empty at the end. Valid until the next call on the channel. A file is
  // read kInputBlockSize bytes at a time from its start.
  std::string_view ReadBlock(int number, Where where = Where::current()) {
    return Input(number, kInputPastEnd, where).ReadBlock(where);
  }
  // What such a reader found in the file open for input on the channel: a
  // line, number `line_number`, too long (error 5).
  [[noreturn]] void RaiseLineTooLong(int number, int64_t line_number, Where where);
  // The number that `field`, read on line `line_number` of the file open for
  // input on the channel, begins with (see ValueOf); a type mark it does not
  // satisfy is error 13, its note naming the file and line.
  double ValueOnLine(int number, int64_t line_number, const Text& field, Where where);

  // Writes bytes on an output channel (errors 52, 54 and those of flushing).
  void Write(int number, std::string_view bytes, Where where = Where::current()) {
    OutputChannel& output = Output(number, where);
    if (pending_channel_ != number && pending_channel_ != 0) FlushPending();
    if (int error = output.Put(bytes.data(), bytes.size(), where)) FlushFailed(number, error);
    if (output.has_pending_flushes()) pending_channel_ = number;
  }
  // Writes the text, then CR LF, as two writes made at `where`.
  void WriteLine(int number, std::string_view text, Where where = Where::current()) {
    Write(number, text, where);
    Write(number, "\r\n", where);
  }
  // The same for the bytes of several writes (see WriteCall).
  void WriteCalls(int number, std::string_view bytes, const WriteCall* calls, size_t count);
  // Carries out the flushes that full buffers have made, before anything
  // else of the run can be seen (an error report, a note, a command): a
  // failing one is the error of the call that made it, as if it had been
  // carried out there.
  void FlushPending();
  // The file's length.
  int32_t FileLength(int number, Where where = Where::current());
  // WriteCalls, then FileLength of the output channel at `where`: the same
  // in every way, the bytes written in one pass where they can be.
  int32_t WriteCallsThenLength(int number, std::string_view bytes, const WriteCall* calls,
                               size_t count, Where where);
  void CloseChannel(int number, Where where = Where::current());
  // Closes every channel, up to the first that fails.
  void CloseAll(Where where = Where::current());

  // The channel open for input on the number, else nullptr.
  InputChannel* InputOn(int number) const {
    return IsNumber(number) ? inputs_[number].get() : nullptr;
  }
  // The same for output.
  OutputChannel* OutputOn(int number) const {
    return IsNumber(number) ? outputs_[number].get() : nullptr;
  }
  dos::Drive& drive() const { return drive_; }

 private:
  // The channel open for input on the number; one open for output is error
  // `wrong_mode`, none open 52.
  InputChannel& Input(int number, int wrong_mode, Where where) const {
    InputChannel* input = InputOn(number);
    if (input == nullptr) RaiseNotOpenAs(number, wrong_mode, where);
    return *input;
  }
  // The channel open for output on the number; else 54, or 52.
  OutputChannel& Output(int number, Where where) const {
    OutputChannel* output = OutputOn(number);
    if (output == nullptr) RaiseNotOpenAs(number, kBadFileMode, where);
    return *output;
  }
  // The steps every open begins with: pending flushes carried out, the name
  // resolved into path_ and its text written into the channel's names (the
  // storage of `reused`'s taken over), the number checked free.
  void StartOpening(std::string_view name, int number, ChannelFile* reused, ChannelFile& opened,
                    Where where);
  static bool IsNumber(int number) { return number >= kFirst && number <= kLast; }
  bool IsOpen(int number) const { return inputs_[number] || outputs_[number]; }
  void NoteOpened(int number) {
    if (number > highest_opened_) highest_opened_ = number;
  }
  // A channel of the other mode was used: error `wrong_mode`, or 52 when
  // nothing is open on the number.
  [[noreturn]] void RaiseNotOpenAs(int number, int wrong_mode, Where where) const;
  void CheckFreeNumber(int number, Where where) const;
  bool OpenAnywhere(const std::string& path) const;
  // Where a file to open stands on the host, into `host_path`; whether it
  // was an ordinary file when its directory was read, into `listed_ordinary`.
  dos::Found Locate(dos::Use use, std::string& host_path, Where where, bool* listed_ordinary);
  // Whether the file `ahead` holds is the one the host path `host_path`
  // names now, unchanged since it was read.
  static bool StillStandsThere(const FileReadAhead& ahead, const std::string& host_path);
  // A work file opened for input that is not the very file the run
  // created is closed again: error 53.
  void CheckReadBack(ChannelFile& opened, Where where);
  // An existing file opened for output under `rules` that is not the
  // program's own is closed again: error 75, with the note of why. One of
  // this user's is narrowed to the permissions the rules give.
  void CheckReplaced(ChannelFile& opened, const OutputRules& rules,
                     const os::WritingOptions& options, Where where);
  // The process's umask, asked of the host once.
  unsigned CreationMask();
  // Error 53, with the note of why, when the reserved work file at `path`
  // (opened as `opened`, or not yet opened) is not the very file made.
  void CheckMade(const std::string& path, const os::FileIdentity* opened, Where where) const;
  // A failed flush of the channel, for the host's `error`, at the call
  // that made it: a full disk closes the channel first.
  [[noreturn]] void FlushFailed(int number, int error);
  // An input channel opened on a file open for output: from now on that
  // output writes every flush through as soon as it is made.
  void WriteThroughWhileRead(const std::string& path);
  // Closes the file and frees the number, keeping the channel for reuse;
  // the errno of the close.
  int Release(int number);
  // The files open for output that are not work files (the reports) are
  // named by the note of a signal that ends the run: they are cut short.
  void NameFilesCutShortBySignal();

  dos::Drive& drive_;
  WorkFileRegistry& work_files_;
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
  // The note of a signal that ends the run, its storage kept.
  std::string signal_note_;
};

}  // namespace modscout
