#include "services/channel_table.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "services/drive.h"
#include "services/error_numbers.h"
#include "services/host_file.h"
#include "services/run_context.h"
#include "services/system.h"

namespace modscout {
namespace {

using host::DosPath;
using host::Found;
using host::HostFile;

void ResolveOrRaise(const Text& name, DosPath& path, Where where) {
  if (int error = host::ResolveDosName(name, path)) RaiseError(error, where);
}

// Where a file to open stands on the host, written into `host_path`: a
// missing directory of the path is error 76, the drive's root 75. The rest
// is left to the open: it refuses a directory, and a file made by another
// program since the directory was read may be there. A file to write is
// reached by a name of its own only, never through another file's alias.
Found LocateFileOrRaise(const DosPath& path, std::string& host_path, Where where,
                        dos::Use use = dos::Use::kRead) {
  const Found found = host::RunDrive().LocateByName(path, host_path, use);
  if (found == Found::kPathMissing) RaiseError(kPathNotFound, where);
  if (found == Found::kDirectory) RaiseError(kPathFileAccessError, where);
  return found;
}

// The names of a channel to open take over the storage of the spare
// channel's names, which it no longer needs.
void TakeNameStorage(ChannelFile* spare, ChannelFile& opened) {
  if (spare == nullptr) return;
  opened.path = std::move(spare->path);
  opened.host_path = std::move(spare->host_path);
}

// Makes the channel of an opened file; no memory for it is error 7.
template <typename Channel, typename... Extra>
std::unique_ptr<Channel> MakeChannel(ChannelFile file, Where where, Extra&... extra) {
  try {
    return std::make_unique<Channel>(std::move(file), extra...);
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfMemory, where);
  }
}

// The channel of an opened file: the spare one of its kind, closed last,
// reopened on it when there is one, else a new one.
template <typename Channel>
std::unique_ptr<Channel> SpareOrNew(std::unique_ptr<Channel>& spare, ChannelFile file,
                                    Where where) {
  if (!spare) return MakeChannel<Channel>(std::move(file), where);
  spare->Reopen(std::move(file));
  return std::move(spare);
}

}  // namespace

ChannelFile ChannelTable::StartOpening(const Text& name, int number, ChannelFile* spare,
                                       Where where) {
  PassDue();
  ResolveOrRaise(name, path_, where);
  CheckFreeNumber(number, where);
  ChannelFile opened;
  TakeNameStorage(spare, opened);
  path_.WriteText(opened.path);
  return opened;
}

void ChannelTable::OpenInput(const Text& name, int number, Where where) {
  ChannelFile opened =
      StartOpening(name, number, spare_input_ ? &spare_input_->file() : nullptr, where);
  ReadWhileWritten(opened.path);
  LocateFileOrRaise(path_, opened.host_path, where);
  // A work file that was never made is not looked for.
  if (!TheRun().work_files().IsReadBack(opened.path)) RaiseError(kFileNotFound, where);
  if (int error = opened.file.OpenForReading(opened.host_path)) {
    RaiseHostError(error, opened.host_path, where);
  }
  CheckReadBack(opened, where);
  inputs_[number] = SpareOrNew(spare_input_, std::move(opened), where);
  NoteOpened(number);
}

void ChannelTable::OpenOutput(const Text& name, int number, Where where) {
  ChannelFile opened =
      StartOpening(name, number, spare_output_ ? &spare_output_->file() : nullptr, where);
  if (OpenAnywhere(opened.path)) RaiseError(kFileAlreadyOpen, where);
  const Found found = LocateFileOrRaise(path_, opened.host_path, where, dos::Use::kChange);
  // Nothing outside the drive is written: the file's directories are walked
  // to, and the file opened, with no symbolic link followed.
  host::EntryPlace place;
  if (int error = host::RunDrive().PlaceOf(opened.host_path, place)) {
    RaiseHostError(error, opened.host_path, where);
  }
  // The old bytes of an existing file stay until the first pass. A work
  // file is made anew, and known by what was made.
  WorkFileClaims& work_files = TheRun().work_files();
  const bool work_file = work_files.Claimed(opened.path);
  bool created = false;
  int error = 0;
  if (work_file) {
    error = opened.file.CreateNew(place);
    created = error == 0;
  } else {
    error = opened.file.OpenForWriting(place, /*may_create=*/true, created,
                                       /*expect_missing=*/found == Found::kMissing);
  }
  // A file of the name itself is there now, made here or by another program
  // since the directory was read: the name is its own from now on.
  if (created || (error == 0 && found == Found::kMissing)) host::RunDrive().NoteCreated(path_);
  if (error != 0) RaiseHostError(error, opened.host_path, where);
  if (work_file) {
    os::File held;
    if (int held_error = opened.file.Duplicate(held)) {
      RaiseHostError(kTooManyFiles, opened.host_path, where, held_error);
    }
    work_files.NoteCreated(opened.path, std::move(held));
  }
  outputs_[number] = SpareOrNew(spare_output_, std::move(opened), where);
  NoteOpened(number);
}

void ChannelTable::CheckReadBack(ChannelFile& opened, Where where) {
  WorkFileClaims& work_files = TheRun().work_files();
  if (!work_files.Claimed(opened.path)) return;
  host::FileIdentity identity;
  if (!opened.file.Identify(identity) || !work_files.IsReadBack(opened.path, &identity)) {
    opened.file.Close();
    RaiseError(kFileNotFound, where);
  }
}

void ChannelTable::RaiseNotOpenAs(int number, int wrong_mode, Where where) const {
  RaiseError(IsNumber(number) && IsOpen(number) ? wrong_mode : kBadFileNameOrNumber, where);
}

void ChannelTable::WriteCalls(int number, std::string_view bytes, const WriteCall* calls,
                              size_t count) {
  if (count == 0) return;
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) RaiseNotOpenAs(number, kBadFileMode, calls[0].where);
  if (due_channel_ != number) PassDue();
  if (int error = output->PutCalls(bytes, calls, count)) {
    RaisePassError(number, error, output->failed_where());
  }
  if (output->has_due()) due_channel_ = number;
}

void ChannelTable::PassDue() {
  const int number = std::exchange(due_channel_, 0);
  if (number == 0) return;
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) return;
  if (int error = output->PassDue()) RaisePassError(number, error, output->failed_where());
}

int32_t ChannelTable::Length(int number, Where where) {
  if (due_channel_ != number) PassDue();
  due_channel_ = 0;
  if (InputChannel* input = InputOn(number)) return SizeOf(input->file(), where);
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) RaiseError(kBadFileNameOrNumber, where);
  if (int error = output->PassHeld(where)) RaisePassError(number, error, output->failed_where());
  // Every byte written has been passed from the file's first byte on, and
  // the old contents beyond them cut away: the bytes passed are its length.
  constexpr int64_t kLongest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::min(output->passed(), kLongest));
}

void ChannelTable::Close(int number, Where where) {
  if (!IsNumber(number)) RaiseError(kBadFileNameOrNumber, where);
  if (!IsOpen(number)) return;
  if (due_channel_ != number) PassDue();
  due_channel_ = 0;
  OutputChannel* output = outputs_[number].get();
  const int pass_error = output != nullptr ? output->PassHeld(where) : 0;
  // A pass that a write made fails as it would have at that write.
  if (pass_error != 0 && !output->failed_held()) {
    RaisePassError(number, pass_error, output->failed_where());
  }
  const int pass_reason = output != nullptr ? output->pass_reason() : 0;
  // The channel stays as the spare, its names with it.
  const ChannelFile& file = output != nullptr ? output->file() : inputs_[number]->file();
  const int close_error = Release(number);
  if (pass_error != 0) RaiseHostError(pass_error, file.host_path, where, pass_reason);
  if (close_error != 0) RaiseHostError(close_error, file.host_path, where);
}

void ChannelTable::CloseAll(Where where) {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (IsOpen(number)) Close(number, where);
  }
}

void ChannelTable::CheckFreeNumber(int number, Where where) const {
  if (!IsNumber(number)) RaiseError(kBadFileNameOrNumber, where);
  if (IsOpen(number)) RaiseError(kFileAlreadyOpen, where);
}

void ChannelTable::ReadWhileWritten(const std::string& path) {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (outputs_[number] && outputs_[number]->file().path == path) {
      outputs_[number]->set_eager();
      return;
    }
  }
}

bool ChannelTable::OpenAnywhere(const std::string& path) const {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (inputs_[number] && inputs_[number]->file().path == path) return true;
    if (outputs_[number] && outputs_[number]->file().path == path) return true;
  }
  return false;
}

void ChannelTable::RaisePassError(int number, int error, Where where) {
  OutputChannel& output = *outputs_[number];
  const std::string host_path = output.file().host_path;
  const int reason = output.pass_reason();
  if (due_channel_ == number) due_channel_ = 0;
  if (error == kDiskFull) Release(number);
  RaiseHostError(error, host_path, where, reason);
}

int ChannelTable::Release(int number) {
  if (due_channel_ == number) due_channel_ = 0;
  if (inputs_[number]) {
    spare_input_ = std::move(inputs_[number]);
    return spare_input_->file().file.Close();
  }
  spare_output_ = std::move(outputs_[number]);
  return spare_output_->file().file.Close();
}

}  // namespace modscout
