#include "services/channels/channel_table.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "os/signals.h"
#include "services/common/error_numbers.h"
#include "services/host/drive_errors.h"
#include "services/host/host_file.h"

namespace modscout {
namespace {

// The names of a channel to open take over the storage of the names of the
// channel to be reused, which it no longer needs.
void TakeNameStorage(ChannelFile* reused, ChannelFile& opened) {
  if (reused == nullptr) return;
  opened.path = std::move(reused->path);
  opened.host_path = std::move(reused->host_path);
}

// The channel of an opened file: the one of its kind closed last, reopened
// on it when there is one, else a new one; no memory for it is error 7.
template <typename Channel>
ChannelError ReuseOrNew(std::unique_ptr<Channel>& reusable, ChannelFile file, Where where,
                        std::unique_ptr<Channel>& channel) {
  if (reusable) {
    reusable->Reopen(std::move(file));
    channel = std::move(reusable);
    return {};
  }
  try {
    channel = std::make_unique<Channel>(std::move(file));
  } catch (const std::bad_alloc&) {
    return ChannelError(kOutOfMemory, where);
  }
  return {};
}

}  // namespace

ChannelError ChannelTable::StartOpening(std::string_view name, int number, ChannelFile* reused,
                                        ChannelFile& opened, Where where) {
  if (ChannelError error = FlushPending()) return error;
  if (int error = host::ResolveDosName(name, path_)) return ChannelError(error, where);
  if (ChannelError error = CheckFreeNumber(number, where)) return error;
  TakeNameStorage(reused, opened);
  path_.WriteText(opened.path);
  return {};
}

// A missing directory of the path is error 76, the drive's root 75. The
// rest is left to the open: it refuses a directory, and a file made by
// another program since the directory was read may be there. A file to
// write is reached by a name of its own only, never through another file's
// alias.
ChannelError ChannelTable::Locate(dos::Use use, std::string& host_path, dos::Found& found,
                                  Where where, bool* listed_ordinary) {
  found = drive_.LocateByName(path_, host_path, use, listed_ordinary);
  if (found == dos::Found::kPathMissing) return ChannelError(kPathNotFound, where);
  if (found == dos::Found::kDirectory) return ChannelError(kPathFileAccessError, where);
  return {};
}

ChannelError ChannelTable::OpenInput(std::string_view name, int number, Where where) {
  ChannelFile opened;
  ChannelFile* reused = reusable_input_ ? &reusable_input_->file() : nullptr;
  if (ChannelError error = StartOpening(name, number, reused, opened, where)) return error;
  WriteThroughWhileRead(opened.path);
  dos::Found found;
  bool listed_ordinary = false;
  if (ChannelError error =
          Locate(dos::Use::kRead, opened.host_path, found, where, &listed_ordinary)) {
    return error;
  }
  // A work file that was never made is not looked for.
  if (work_files_.Claimed(opened.path)) {
    if (ChannelError error = RefusedReadBack(opened.path, nullptr, where)) return error;
  }
  if (host::Failure failure = opened.file.OpenForReading(opened.host_path, listed_ordinary)) {
    return HostError(failure, opened.host_path, where);
  }
  if (ChannelError error = CheckReadBack(opened, where)) return error;
  if (ChannelError error = ReuseOrNew(reusable_input_, std::move(opened), where, inputs_[number])) {
    return error;
  }
  NoteOpened(number);
  return {};
}

ChannelError ChannelTable::OpenOutput(std::string_view name, int number, Where where,
                                      const OutputRules& rules) {
  ChannelFile opened;
  ChannelFile* reused = reusable_output_ ? &reusable_output_->file() : nullptr;
  if (ChannelError error = StartOpening(name, number, reused, opened, where)) return error;
  if (OpenAnywhere(opened.path)) return ChannelError(kFileAlreadyOpen, where);
  dos::Found found;
  bool listed_ordinary = false;
  if (ChannelError error =
          Locate(dos::Use::kChange, opened.host_path, found, where, &listed_ordinary)) {
    return error;
  }
  // Nothing outside the drive is written: the file's directories are walked
  // to, and the file opened, with no symbolic link followed.
  os::EntryPlace place;
  if (host::Failure failure = host::PlaceOf(drive_, opened.host_path, place)) {
    return HostError(failure, opened.host_path, where);
  }
  // The old bytes of an existing file stay until the first flush. A work
  // file is made anew, and known by what was made.
  const bool work_file = work_files_.Claimed(opened.path);
  bool created = false;
  host::Failure failure;
  host::WritingOptions options;
  options.readable = !rules.own_start.empty();
  options.listed_ordinary = listed_ordinary;
  if (const InputChannel* model = InputOn(rules.access_of_channel)) {
    options.create_mode = model->file().file.identity_at_open().mode & 0666;
  }
  if (work_file) {
    failure = opened.file.CreateNew(place);
    created = !failure;
  } else {
    failure = opened.file.OpenForWriting(place, created,
                                         /*expect_missing=*/found == dos::Found::kMissing, options);
  }
  // A file of the name itself is there now, made here or by another program
  // since the directory was read: the name is its own from now on.
  if (created || (!failure && found == dos::Found::kMissing)) drive_.NoteCreated(path_);
  if (failure) return HostError(failure, opened.host_path, where);
  if (!created && !work_file) {
    if (ChannelError error = CheckReplaced(opened, rules, options, where)) return error;
  }
  if (work_file) {
    os::File kept;
    if (int error = opened.file.Duplicate(kept)) {
      return HostError(host::Failure{kTooManyFiles, error}, opened.host_path, where);
    }
    work_files_.NoteCreated(opened.path, std::move(kept));
  }
  if (ChannelError error =
          ReuseOrNew(reusable_output_, std::move(opened), where, outputs_[number])) {
    return error;
  }
  NoteOpened(number);
  if (!work_file) {
    written_for_user_.set(static_cast<size_t>(number));
    NameFilesCutShortBySignal();
  }
  return {};
}

ChannelError ChannelTable::CheckReplaced(ChannelFile& opened, const OutputRules& rules,
                                         const host::WritingOptions& options, Where where) {
  host::Failure failure;
  if (!rules.own_start.empty()) {
    // Only the program's own file is replaced: its first bytes, as many as
    // there are, are those every such file begins with.
    char start[64];
    const size_t wanted = std::min(rules.own_start.size(), sizeof start);
    size_t count = 0;
    failure = opened.file.ReadAt(start, wanted, 0, count);
    if (!failure && rules.own_start.substr(0, count) != std::string_view(start, count)) {
      opened.file.Close();
      ChannelNote refusal;
      refusal.kind = ChannelNote::Kind::kFileReason;
      refusal.host_path = opened.host_path;
      refusal.reason = "not a " + std::string(rules.own_kind) +
                       ", so it is left as it is; rename it and run again to have the " +
                       std::string(rules.own_kind) + " written";
      return ChannelError(kPathFileAccessError, where, std::move(refusal));
    }
  }
  // An existing file of this user's is no easier to read than a new one
  // would be; another user's keeps the permissions its owner gave it.
  const os::FileIdentity& identity = opened.file.identity_at_open();
  if (!failure && rules.access_of_channel != 0 && identity.owner == os::ThisUser()) {
    const unsigned allowed = options.create_mode & ~CreationMask();
    if ((identity.mode & 0666 & ~allowed) != 0) failure = opened.file.NarrowPermissions(allowed);
  }
  if (failure) {
    opened.file.Close();
    return HostError(failure, opened.host_path, where);
  }
  return {};
}

unsigned ChannelTable::CreationMask() {
  if (!creation_mask_) creation_mask_ = os::CreationMask();
  return *creation_mask_;
}

void ChannelTable::NameFilesCutShortBySignal() {
  std::string names;
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (!written_for_user_.test(static_cast<size_t>(number))) continue;
    if (!names.empty()) names += ", ";
    names += ShownName(drive_.host_root(), outputs_[number]->file().host_path);
  }
  if (names.empty()) {
    os::ClearNoteForEndingSignal();
    return;
  }
  os::SetNoteForEndingSignal("modscout: " + names + ": cut short by ",
                             " while being written: run modscout again to write it whole\n");
}

ChannelError ChannelTable::CheckReadBack(ChannelFile& opened, Where where) {
  if (!work_files_.Claimed(opened.path)) return {};
  os::FileIdentity identity;
  ChannelError error = opened.file.Identify(identity)
                           ? RefusedReadBack(opened.path, &identity, where)
                           : ChannelError(kFileNotFound, where);
  if (error) opened.file.Close();
  return error;
}

ChannelError ChannelTable::RefusedReadBack(const std::string& path, const os::FileIdentity* opened,
                                           Where where) const {
  ChannelNote refusal;
  refusal.kind = ChannelNote::Kind::kReason;
  refusal.reason = work_files_.WhyNotReadBack(path, refusal.subject, opened);
  if (refusal.reason.empty()) return {};
  return ChannelError(kFileNotFound, where, std::move(refusal));
}

ChannelError ChannelTable::NotOpenAs(int number, int wrong_mode, Where where) const {
  return ChannelError(IsNumber(number) && IsOpen(number) ? wrong_mode : kBadFileNameOrNumber,
                      where);
}

ChannelError ChannelTable::WriteCalls(int number, std::string_view bytes, const WriteCall* calls,
                                      size_t count) {
  if (count == 0) return {};
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) return NotOpenAs(number, kBadFileMode, calls[0].where);
  if (pending_channel_ != number) {
    if (ChannelError error = FlushPending()) return error;
  }
  if (host::Failure failure = output->PutCalls(bytes, calls, count)) {
    return FlushError(number, failure, output->failed_where());
  }
  if (output->has_pending_flushes()) pending_channel_ = number;
  return {};
}

ChannelError ChannelTable::FlushPending() {
  const int number = std::exchange(pending_channel_, 0);
  if (number == 0) return {};
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) return {};
  if (host::Failure failure = output->FlushPending()) {
    return FlushError(number, failure, output->failed_where());
  }
  return {};
}

ChannelError ChannelTable::Length(int number, Where where, int32_t& length) {
  constexpr int64_t kLongest = std::numeric_limits<int32_t>::max();
  if (pending_channel_ != number) {
    if (ChannelError error = FlushPending()) return error;
  }
  pending_channel_ = 0;
  if (InputChannel* input = InputOn(number)) {
    // A longer file gives the largest length.
    int64_t size = 0;
    if (host::Failure failure = input->file().file.Size(size)) {
      return HostError(failure, input->file().host_path, where);
    }
    length = static_cast<int32_t>(std::min(size, kLongest));
    return {};
  }
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) return ChannelError(kBadFileNameOrNumber, where);
  if (host::Failure failure = output->FlushBuffered(where)) {
    return FlushError(number, failure, output->failed_where());
  }
  // Every byte written has been flushed from the file's first byte on, and
  // the old contents beyond them cut away: the bytes flushed are its length.
  length = static_cast<int32_t>(std::min(output->flushed(), kLongest));
  return {};
}

ChannelError ChannelTable::Close(int number, Where where) {
  if (!IsNumber(number)) return ChannelError(kBadFileNameOrNumber, where);
  if (!IsOpen(number)) return {};
  if (pending_channel_ != number) {
    if (ChannelError error = FlushPending()) return error;
  }
  pending_channel_ = 0;
  OutputChannel* output = outputs_[number].get();
  const host::Failure flush_failure =
      output != nullptr ? output->FlushBuffered(where) : host::Failure();
  // A flush that a write made fails as it would have at that write.
  if (flush_failure && !output->failed_buffered()) {
    return FlushError(number, flush_failure, output->failed_where());
  }
  // The channel stays for reuse, its names with it.
  const ChannelFile& file = output != nullptr ? output->file() : inputs_[number]->file();
  const host::Failure close_failure = Release(number);
  if (flush_failure) return HostError(flush_failure, file.host_path, where);
  if (close_failure) return HostError(close_failure, file.host_path, where);
  return {};
}

ChannelError ChannelTable::CloseAll(Where where) {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (!IsOpen(number)) continue;
    if (ChannelError error = Close(number, where)) return error;
  }
  return {};
}

ChannelError ChannelTable::CheckFreeNumber(int number, Where where) const {
  if (!IsNumber(number)) return ChannelError(kBadFileNameOrNumber, where);
  if (IsOpen(number)) return ChannelError(kFileAlreadyOpen, where);
  return {};
}

void ChannelTable::WriteThroughWhileRead(const std::string& path) {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (outputs_[number] && outputs_[number]->file().path == path) {
      outputs_[number]->set_write_through();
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

ChannelError ChannelTable::FlushError(int number, const host::Failure& failure, Where where) {
  std::string host_path = outputs_[number]->file().host_path;
  if (pending_channel_ == number) pending_channel_ = 0;
  if (failure.number == kDiskFull) (void)Release(number);
  return HostError(failure, std::move(host_path), where);
}

host::Failure ChannelTable::Release(int number) {
  if (pending_channel_ == number) pending_channel_ = 0;
  if (inputs_[number]) {
    reusable_input_ = std::move(inputs_[number]);
    return reusable_input_->file().file.Close();
  }
  if (written_for_user_.test(static_cast<size_t>(number))) {
    written_for_user_.reset(static_cast<size_t>(number));
    NameFilesCutShortBySignal();
  }
  reusable_output_ = std::move(outputs_[number]);
  return reusable_output_->file().file.Close();
}

}  // namespace modscout
