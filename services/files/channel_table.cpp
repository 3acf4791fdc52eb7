#include "services/files/channel_table.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "dos/change_rules.h"
#include "os/signals.h"
#include "services/errors/error_numbers.h"
#include "services/errors/host_errors.h"
#include "services/text/numeric.h"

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
void ReuseOrNew(std::unique_ptr<Channel>& reusable, ChannelFile file, Where where,
                std::unique_ptr<Channel>& channel) {
  if (reusable) {
    reusable->Reopen(std::move(file));
    channel = std::move(reusable);
    return;
  }
  try {
    channel = std::make_unique<Channel>(std::move(file));
  } catch (const std::bad_alloc&) {
    throw RunError(kOutOfMemory, where);
  }
}

}  // namespace

void ChannelTable::StartOpening(std::string_view name, int number, ChannelFile* reused,
                                ChannelFile& opened, Where where) {
  FlushPending();
  if (int error = ErrorNumberOf(dos::ResolveDosName(name, path_))) throw RunError(error, where);
  CheckFreeNumber(number, where);
  TakeNameStorage(reused, opened);
  path_.WriteText(opened.path);
  opened.drive_root = drive_.host_root();
}

// A missing directory of the path is error 76, the drive's root 75. The
// rest is left to the open: it refuses a directory, and a file made by
// another program since the directory was read may be there. A file to
// write is reached by a name of its own only, never through another file's
// alias.
dos::Found ChannelTable::Locate(dos::Use use, std::string& host_path, Where where,
                                bool* listed_ordinary) {
  const dos::Found found = drive_.LocateByName(path_, host_path, use, listed_ordinary);
  if (found == dos::Found::kPathMissing) throw RunError(kPathNotFound, where);
  if (found == dos::Found::kDirectory) throw RunError(kPathFileAccessError, where);
  return found;
}

bool ChannelTable::StillStandsThere(const FileReadAhead& ahead, const std::string& host_path) {
  if (!ahead.file.is_open() || ahead.host_path != host_path) return false;
  // The open would follow the path as the look does: the same entry,
  // unchanged (a write, a change of permissions or owner, a new link moves
  // its change time), is what it would open now, and with the same result.
  os::FileIdentity now;
  return os::IdentifyPath(host_path, now) && os::IsOrdinaryFile(now) && now == ahead.identity;
}

void ChannelTable::OpenInput(std::string_view name, int number, FileReadAhead* ahead, Where where) {
  ChannelFile opened;
  ChannelFile* reused = reusable_input_ ? &reusable_input_->file() : nullptr;
  StartOpening(name, number, reused, opened, where);
  WriteThroughWhileRead(opened.path);
  bool listed_ordinary = false;
  Locate(dos::Use::kRead, opened.host_path, where, &listed_ordinary);
  // A work file that was never made is not looked for.
  const bool work_file = work_files_.IsWorkFile(opened.path);
  if (work_file) CheckMade(opened.path, nullptr, where);
  if (!work_file && ahead != nullptr && StillStandsThere(*ahead, opened.host_path)) {
    opened.file = std::move(ahead->file);
  } else if (int error = opened.file.OpenForReading(opened.host_path, listed_ordinary)) {
    throw opened.Failed(Operation::kOpenInput, error, where);
  }
  CheckReadBack(opened, where);
  ReuseOrNew(reusable_input_, std::move(opened), where, inputs_[number]);
  NoteOpened(number);
}

void ChannelTable::OpenOutput(std::string_view name, int number, const OutputRules& rules,
                              Where where) {
  ChannelFile opened;
  ChannelFile* reused = reusable_output_ ? &reusable_output_->file() : nullptr;
  StartOpening(name, number, reused, opened, where);
  if (OpenAnywhere(opened.path)) throw RunError(kFileAlreadyOpen, where);
  bool listed_ordinary = false;
  const dos::Found found = Locate(dos::Use::kChange, opened.host_path, where, &listed_ordinary);
  // Nothing outside the drive is written: the file's directories are walked
  // to, and the file opened, with no symbolic link followed.
  os::DirectoryEntry entry;
  if (int error = drive_.EntryOf(opened.host_path, entry)) {
    throw opened.Failed(Operation::kDirectory, error, where);
  }
  // The old bytes of an existing file stay until the first flush. A work
  // file is made anew, and known by what was made.
  const bool work_file = work_files_.IsWorkFile(opened.path);
  bool created = false;
  int error = 0;
  os::WritingOptions options;
  options.readable = !rules.own_start.empty();
  options.listed_ordinary = listed_ordinary;
  if (const InputChannel* model = InputOn(rules.access_of_channel)) {
    options.create_mode = model->file().file.identity_at_open().mode & 0666;
  }
  if (work_file) {
    error = opened.file.CreateNew(entry);
    created = error == 0;
  } else {
    error = dos::OpenForWritingIfAllowed(opened.file, entry, created,
                                         /*expect_missing=*/found == dos::Found::kMissing, options);
  }
  // A file of the name itself is there now, made here or by another program
  // since the directory was read: the name is its own from now on.
  if (created || (error == 0 && found == dos::Found::kMissing)) drive_.NoteCreated(path_);
  if (error != 0) throw opened.Failed(Operation::kOpenOutput, error, where);
  if (!created && !work_file) CheckReplaced(opened, rules, options, where);
  if (work_file) {
    os::File kept;
    if (int error = opened.file.Duplicate(kept)) {
      throw RunError(kTooManyFiles, where, opened.ShownName() + ": " + ReasonOf(error));
    }
    work_files_.NoteCreated(opened.path, std::move(kept));
  }
  ReuseOrNew(reusable_output_, std::move(opened), where, outputs_[number]);
  NoteOpened(number);
  if (!work_file) {
    written_for_user_.set(static_cast<size_t>(number));
    NameFilesCutShortBySignal();
  }
}

void ChannelTable::CheckReplaced(ChannelFile& opened, const OutputRules& rules,
                                 const os::WritingOptions& options, Where where) {
  int error = 0;
  if (!rules.own_start.empty()) {
    // Only the program's own file is replaced: its first bytes, as many as
    // there are, are those every such file begins with.
    char start[64];
    const size_t wanted = std::min(rules.own_start.size(), sizeof start);
    size_t count = 0;
    error = opened.file.ReadAt(start, wanted, 0, count);
    if (error == 0 && rules.own_start.substr(0, count) != std::string_view(start, count)) {
      opened.file.Close();
      throw RunError(kPathFileAccessError, where,
                     opened.ShownName() + ": not a " + std::string(rules.own_kind) +
                         ", so it is left as it is; rename it and run again to have the " +
                         std::string(rules.own_kind) + " written");
    }
  }
  // An existing file of this user's is no easier to read than a new one
  // would be; another user's keeps the permissions its owner gave it.
  const os::FileIdentity& identity = opened.file.identity_at_open();
  if (error == 0 && rules.access_of_channel != 0 && identity.owner == os::ThisUser()) {
    const unsigned allowed = options.create_mode & ~CreationMask();
    if ((identity.mode & 0666 & ~allowed) != 0) error = opened.file.NarrowPermissions(allowed);
  }
  if (error != 0) {
    opened.file.Close();
    throw opened.Failed(Operation::kTransfer, error, where);
  }
}

unsigned ChannelTable::CreationMask() {
  if (!creation_mask_) creation_mask_ = os::CreationMask();
  return *creation_mask_;
}

void ChannelTable::NameFilesCutShortBySignal() {
  constexpr std::string_view kStart = "modscout: ";
  std::string& note = signal_note_;
  note.assign(kStart);
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (!written_for_user_.test(static_cast<size_t>(number))) continue;
    if (note.size() > kStart.size()) note += ", ";
    note += ShownPathView(drive_.host_root(), outputs_[number]->file().host_path);
  }
  if (note.size() == kStart.size()) {
    os::ClearNoteForEndingSignal();
    return;
  }
  note += ": cut short by ";
  os::SetNoteForEndingSignal(note, " while being written: run modscout again to write it whole\n");
}

void ChannelTable::CheckReadBack(ChannelFile& opened, Where where) {
  if (!work_files_.IsWorkFile(opened.path)) return;
  os::FileIdentity identity;
  try {
    if (!opened.file.Identify(identity)) throw RunError(kFileNotFound, where);
    CheckMade(opened.path, &identity, where);
  } catch (const RunError&) {
    opened.file.Close();
    throw;
  }
}

void ChannelTable::CheckMade(const std::string& path, const os::FileIdentity* opened,
                             Where where) const {
  std::string refused_name;
  const std::string reason = work_files_.WhyNotReadBack(path, refused_name, opened);
  if (!reason.empty()) throw RunError(kFileNotFound, where, refused_name + ": " + reason);
}

void ChannelTable::RaiseNotOpenAs(int number, int wrong_mode, Where where) const {
  throw RunError(IsNumber(number) && IsOpen(number) ? wrong_mode : kBadFileNameOrNumber, where);
}

void ChannelTable::RaiseLineTooLong(int number, int64_t line_number, Where where) {
  throw Input(number, kInputPastEnd, where).LineTooLong(line_number, where);
}

double ChannelTable::ValueOnLine(int number, int64_t line_number, const Text& field, Where where) {
  const NumberRead read = ReadValueOf(field);
  if (read.error == 0) return read.value;
  const InputChannel* input = InputOn(number);
  if (read.error != kTypeMismatch || input == nullptr) throw RunError(read.error, where);
  throw RunError(read.error, where, TypeMarkNote(input->file().ShownName(), line_number, field));
}

void ChannelTable::WriteCalls(int number, std::string_view bytes, const WriteCall* calls,
                              size_t count) {
  if (count == 0) return;
  OutputChannel& output = Output(number, calls[0].where);
  if (pending_channel_ != number) FlushPending();
  if (int error = output.PutCalls(bytes, calls, count)) FlushFailed(number, error);
  if (output.has_pending_flushes()) pending_channel_ = number;
}

void ChannelTable::FlushPending() {
  const int number = std::exchange(pending_channel_, 0);
  if (number == 0) return;
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) return;
  if (int error = output->FlushPending()) FlushFailed(number, error);
}

int32_t ChannelTable::FileLength(int number, Where where) {
  constexpr int64_t kLongest = std::numeric_limits<int32_t>::max();
  if (pending_channel_ != number) FlushPending();
  pending_channel_ = 0;
  if (InputChannel* input = InputOn(number)) {
    // A longer file gives the largest length.
    int64_t size = 0;
    if (int error = input->file().file.Size(size)) {
      throw input->file().Failed(Operation::kSize, error, where);
    }
    return static_cast<int32_t>(std::min(size, kLongest));
  }
  OutputChannel* output = OutputOn(number);
  if (output == nullptr) throw RunError(kBadFileNameOrNumber, where);
  if (int error = output->FlushBuffered(where)) FlushFailed(number, error);
  // Every byte written has been flushed from the file's first byte on, and
  // the old contents beyond them cut away: the bytes flushed are its length.
  return static_cast<int32_t>(std::min(output->flushed(), kLongest));
}

int32_t ChannelTable::WriteCallsThenLength(int number, std::string_view bytes,
                                           const WriteCall* calls, size_t count, Where where) {
  if (count == 0) return FileLength(number, where);
  OutputChannel& output = Output(number, calls[0].where);
  if (pending_channel_ != number) FlushPending();
  pending_channel_ = 0;
  if (int error = output.PutCallsAndFlush(bytes, calls, count, where)) FlushFailed(number, error);
  return static_cast<int32_t>(
      std::min(output.flushed(), int64_t{std::numeric_limits<int32_t>::max()}));
}

void ChannelTable::CloseChannel(int number, Where where) {
  if (!IsNumber(number)) throw RunError(kBadFileNameOrNumber, where);
  if (!IsOpen(number)) return;
  if (pending_channel_ != number) FlushPending();
  pending_channel_ = 0;
  OutputChannel* output = outputs_[number].get();
  const int flush_error = output != nullptr ? output->FlushBuffered(where) : 0;
  // A flush that a write made fails as it would have at that write.
  if (flush_error != 0 && !output->failed_buffered()) FlushFailed(number, flush_error);
  // The channel stays for reuse, its names with it.
  const ChannelFile& file = output != nullptr ? output->file() : inputs_[number]->file();
  const int close_error = Release(number);
  if (flush_error != 0) throw file.Failed(Operation::kTransfer, flush_error, where);
  if (close_error != 0) throw file.Failed(Operation::kTransfer, close_error, where);
}

void ChannelTable::CloseAll(Where where) {
  for (int number = kFirst; number <= highest_opened_; ++number) {
    if (IsOpen(number)) CloseChannel(number, where);
  }
}

void ChannelTable::CheckFreeNumber(int number, Where where) const {
  if (!IsNumber(number)) throw RunError(kBadFileNameOrNumber, where);
  if (IsOpen(number)) throw RunError(kFileAlreadyOpen, where);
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

void ChannelTable::FlushFailed(int number, int error) {
  OutputChannel& output = *outputs_[number];
  RunError failed = output.file().Failed(Operation::kTransfer, error, output.failed_where());
  if (pending_channel_ == number) pending_channel_ = 0;
  if (failed.number() == kDiskFull) (void)Release(number);
  throw failed;
}

int ChannelTable::Release(int number) {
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
