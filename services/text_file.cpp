// Numbered channels on text files. Input reads the file in large blocks and
// splits lines inside the block; output collects bytes in a 512-byte
// transfer block and passes it to the file when full, at FileLength and at
// the close. An existing file opened for output keeps its old bytes until the
// first pass, after which it holds exactly the bytes written on the channel.
#include "services/text_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/dos_fs.h"
#include "platform/host_file.h"
#include "services/error_numbers.h"
#include "services/plain_lines.h"
#include "services/read_ahead.h"
#include "services/system.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

using platform::DosFileSystem;
using platform::DosPath;
using platform::Found;
using platform::HostFile;
using platform::HostLocation;

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
constexpr size_t kInputBlockSize = 64 * 1024;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// No line read last lies wholly in the block.
constexpr size_t kNoLine = SIZE_MAX;

enum class Mode { kInput, kOutput };

struct Channel {
  Mode mode = Mode::kInput;
  HostFile file;
  std::string path;       // resolved DOS path, what the sharing rule compares
  std::string host_path;  // the file on the host, for the user's notes

  // Input: block[position, end) are bytes still to deliver; none of them is
  // the end-of-file mark. last_block: no byte comes after the block, since a
  // mark stood at its end or it holds the whole file as it was read ahead.
  std::unique_ptr<char[]> block;
  size_t block_size = 0;
  // A file read ahead is one block, the last, with its plain lines indexed;
  // the buffer is given back at the close. The lines of the run of plain
  // lines at `position` are starts [run_next, run_end) of the index.
  bool block_read_ahead = false;
  BlockDigest digest;
  const uint32_t* line_starts = nullptr;  // of the index, when there is one
  size_t run_next = 0;
  size_t run_end = 0;
  int64_t bytes_read = 0;    // from the file, by this channel
  int64_t block_offset = 0;  // of the block's first byte in the file
  size_t position = 0;
  size_t end = 0;
  size_t next_nul = 0;  // the first NUL at or after position, or end
  // Where the line read last begins, when it lies wholly in the block and
  // ended with CR LF just before `position`.
  size_t last_line = kNoLine;
  bool last_block = false;
  bool at_end = false;

  // Output: bytes written but not yet passed, the bytes passed so far, and
  // the size of the old contents until the first pass has cut them away.
  std::array<char, kTransferBlockSize> held;
  size_t held_count = 0;
  int64_t passed = 0;
  int64_t old_size = 0;
  int pass_reason = 0;  // the host's errno of the last failed pass
};

std::array<std::unique_ptr<Channel>, kLastChannel + 1> channels;
// The input channel whose lines name the files read ahead, or 0.
int list_channel = 0;

bool IsValidNumber(int channel) { return channel >= kFirstChannel && channel <= kLastChannel; }

Channel& OpenChannel(int channel, Where where) {
  if (!IsValidNumber(channel) || !channels[channel]) RaiseError(kBadFileNameOrNumber, where);
  return *channels[channel];
}

DosPath ResolveOrRaise(const Text& name, Where where) {
  DosPath path;
  if (int error = platform::ResolveDosName(name, path)) RaiseError(error, where);
  return path;
}

void CheckFreeNumber(int channel, Where where) {
  if (!IsValidNumber(channel)) RaiseError(kBadFileNameOrNumber, where);
  if (channels[channel]) RaiseError(kFileAlreadyOpen, where);
}

bool OpenAnywhere(const std::string& path) {
  for (const auto& channel : channels) {
    if (channel && channel->path == path) return true;
  }
  return false;
}

// A host path as the user knows it: relative to the current directory.
std::string ShownName(const std::string& host_path) {
  std::string root = DosFileSystem::Current().host_root();
  if (!root.ends_with('/')) root += '/';
  return host_path.starts_with(root) ? host_path.substr(root.size()) : host_path;
}

// A host call on the file failed: the user's note names the file with the
// system's reason, then the run-time error ends the program.
[[noreturn]] void RaiseHostError(int error, const std::string& host_path, Where where,
                                 int reason = platform::LastHostError()) {
  NoteFailure(ShownName(host_path), std::strerror(reason));
  RaiseError(error, where);
}

// A program file whose line holds a line feed that no carriage return ended
// was written with Linux line ends; the user is told after the run.
void NoteIfLineFeedsAlone(const Channel& channel, const Text& line) {
  if (channel.path.ends_with(".PRG") && line.find(kLineFeed) != Text::npos) {
    NoteLineFeedFile(ShownName(channel.host_path));
  }
}

size_t NextNul(const Channel& channel, size_t from) {
  return OffsetOf(channel.block.get(), from, channel.end, '\0');
}

// The block now holds `size` bytes from the file, to be delivered from the
// start. True when an end-of-file mark cut them short.
bool StartBlock(Channel& channel, size_t size) {
  channel.position = 0;
  channel.last_line = kNoLine;
  channel.end = EndBeforeMark(channel.block.get(), size);
  channel.next_nul = NextNul(channel, 0);
  return channel.end < size;
}

// The bytes read ahead become the channel's one block, as reading the file
// would have made it; what the reading thread worked out is taken as it is.
void TakeReadAheadBlock(Channel& channel, platform::ReadAheadFile& read) {
  channel.block = std::move(read.bytes);
  channel.block_size = read.capacity;
  channel.block_read_ahead = true;
  // The whole file, up to the end its reading found: nothing follows.
  channel.last_block = true;
  channel.digest = std::move(read.digest);
  channel.line_starts = channel.digest.plain_lines.starts();
  channel.position = 0;
  channel.end = channel.digest.end;
  channel.next_nul = channel.digest.first_nul;
}

// Takes over an opened file on a channel number; for input, with the file's
// bytes when they were read ahead.
void Install(int channel, HostFile file, Mode mode, const DosPath& path, Where where,
             platform::ReadAheadFile* read_ahead = nullptr) {
  std::unique_ptr<Channel> opened;
  try {
    opened = std::make_unique<Channel>();
    opened->path = path.Text();
    if (read_ahead != nullptr) {
      TakeReadAheadBlock(*opened, *read_ahead);
    } else if (mode == Mode::kInput) {
      opened->block = std::make_unique_for_overwrite<char[]>(kInputBlockSize);
      opened->block_size = kInputBlockSize;
    }
  } catch (const std::bad_alloc&) {
    file.Close();
    RaiseError(kOutOfMemory, where);
  }
  opened->mode = mode;
  // Only an ordinary file can be cut to length (a FIFO read cannot).
  opened->old_size = file.is_regular() ? file.size_at_open() : 0;
  opened->file = std::move(file);
  channels[channel] = std::move(opened);
}

// Closes the file and frees the number; returns 0 or the error number.
int Release(int channel) {
  if (channel == list_channel) {
    StopFollowingList();
    list_channel = 0;
  }
  std::unique_ptr<Channel> closing = std::move(channels[channel]);
  if (closing->block_read_ahead) {
    platform::ReadAhead::RecycleIfStarted(std::move(closing->block), closing->block_size);
  }
  return closing->file.Close();
}

// Cuts away whatever of the old contents lies beyond the bytes passed, so
// that the file holds exactly the bytes written on the channel. Returns 0 or
// the error number.
int CutOldContents(Channel& channel) {
  if (channel.old_size > channel.passed) {
    if (int error = channel.file.CutTo(channel.passed)) return error;
  }
  channel.old_size = 0;
  return 0;
}

// Passes the held bytes to the file. At the first pass they are written over
// the old contents, which are then cut away: the same file as cutting it to
// length 0 first, without making file systems that guard such a replacement
// flush the file at its close. Returns 0 or the error number.
int PassHeld(Channel& channel) {
  if (channel.held_count > 0) {
    size_t written = 0;
    const int write_error = channel.file.Write(channel.held.data(), channel.held_count, written);
    channel.passed += static_cast<int64_t>(written);
    if (write_error != 0 || written < channel.held_count) {
      // A write that took fewer bytes without an error found the disk full.
      channel.pass_reason = write_error != 0 ? platform::LastHostError() : ENOSPC;
      const int error = write_error != 0 ? write_error : kDiskFull;
      CutOldContents(channel);
      return error;
    }
    channel.held_count = 0;
  }
  const int error = CutOldContents(channel);
  if (error != 0) channel.pass_reason = platform::LastHostError();
  return error;
}

// A failed pass outside the close: a full disk closes the channel first.
void PassHeldOrRaise(int number, Channel& channel, Where where) {
  const int error = PassHeld(channel);
  if (error == 0) return;
  const std::string host_path = channel.host_path;
  const int reason = channel.pass_reason;
  if (error == kDiskFull) Release(number);
  RaiseHostError(error, host_path, where, reason);
}

void Put(int number, Channel& channel, const char* data, size_t size, Where where) {
  while (size > 0) {
    if (channel.held_count == kTransferBlockSize) PassHeldOrRaise(number, channel, where);
    const size_t room = kTransferBlockSize - channel.held_count;
    const size_t count = size < room ? size : room;
    std::memcpy(channel.held.data() + channel.held_count, data, count);
    channel.held_count += count;
    data += count;
    size -= count;
  }
}

Channel& OutputChannel(int number, Where where) {
  Channel& channel = OpenChannel(number, where);
  if (channel.mode != Mode::kOutput) RaiseError(kBadFileMode, where);
  return channel;
}

// The block is used up: reads the next one. False when no byte comes, which
// sets the at-end flag.
bool NextBlock(Channel& channel, Where where) {
  if (channel.at_end) return false;
  if (channel.last_block) {
    channel.at_end = true;
    return false;
  }
  size_t end = 0;
  if (int error = channel.file.Read(channel.block.get(), channel.block_size, end)) {
    RaiseHostError(error, channel.host_path, where);
  }
  channel.block_offset = channel.bytes_read;
  // An ordinary file that gave less than asked, having given all the bytes
  // it had when opened, has none left: no read is needed to find that out.
  channel.bytes_read += static_cast<int64_t>(end);
  if (end > 0 && end < channel.block_size && channel.file.is_regular() &&
      channel.bytes_read == channel.file.size_at_open()) {
    channel.last_block = true;
  }
  if (StartBlock(channel, end)) channel.last_block = true;
  if (channel.end == 0) {
    channel.at_end = true;
    return false;
  }
  return true;
}

// Makes the next byte available in the block. False when none comes, which
// sets the at-end flag.
inline bool HasByte(Channel& channel, Where where) {
  return channel.position < channel.end || NextBlock(channel, where);
}

// Appends the block's bytes [begin, end) to the line, leaving out NULs.
void AppendRun(Channel& channel, size_t begin, size_t end, Text& line) {
  const char* block = channel.block.get();
  while (channel.next_nul < end) {
    line.append(block + begin, channel.next_nul - begin);
    begin = channel.next_nul + 1;
    channel.next_nul = NextNul(channel, begin);
  }
  line.append(block + begin, end - begin);
}

void CheckLineLength(const Channel& channel, const Text& line, Where where) {
  if (line.size() >= static_cast<size_t>(kMaxTextLength)) {
    NoteIfLineFeedsAlone(channel, line);
    RaiseError(kIllegalFunctionCall, where);
  }
}

// Copies block[begin, begin + size) into the line, reusing its storage.
inline void CopyLine(const char* block, size_t begin, size_t size, Text& line) {
  line.clear();
  line.append(block + begin, size);
}

// The next plain line of the run at the position, into a line whose storage
// holds it already: no host call, no memory asked for, no failure. False
// when the run is used up or the line needs more room (nothing is taken
// then).
inline bool TakeIndexedLine(Channel& channel, Text& line) {
  if (channel.run_next == channel.run_end) return false;
  const size_t begin = channel.line_starts[channel.run_next];
  const size_t next = channel.line_starts[channel.run_next + 1];
  if (next - 2 - begin > line.capacity()) return false;
  CopyLine(channel.block.get(), begin, next - 2 - begin, line);
  ++channel.run_next;
  channel.last_line = begin;
  channel.position = next;
  return true;
}

// Finds the run of indexed plain lines at the position. False when there is
// no index, or no plain line of it begins there.
bool FindRun(Channel& channel) {
  if (channel.line_starts == nullptr) return false;
  return channel.digest.plain_lines.RunFrom(channel.position, channel.run_next, channel.run_end) &&
         channel.run_next < channel.run_end;
}

// The common line: wholly inside the block, no NUL in it, not ending in an
// LF, its CR followed by an LF in the block too. Taken in one step, from the
// index where the block has one; false when the line is not of that kind
// (nothing is taken then).
inline bool TakePlainLine(Channel& channel, Text& line) {
  const char* block = channel.block.get();
  if (channel.run_next < channel.run_end || FindRun(channel)) {
    const size_t begin = channel.line_starts[channel.run_next];
    const size_t next = channel.line_starts[++channel.run_next];
    CopyLine(block, begin, next - 2 - begin, line);
    channel.last_line = begin;
    channel.position = next;
    return true;
  }
  const size_t begin = channel.position;
  const void* found = std::memchr(block + begin, kCarriageReturn, channel.end - begin);
  if (found == nullptr) return false;
  const char* cr = static_cast<const char*>(found);
  if (!EndsPlainly(block + begin, cr, block + channel.next_nul)) return false;
  const size_t size = static_cast<size_t>(cr - block) - begin;
  CopyLine(block, begin, size, line);
  channel.last_line = begin;
  channel.position = begin + size + 2;
  return true;
}

// The next line; the caller has made sure a byte is there. A CR ends the
// line unless the byte before it was an LF; LFs are ordinary characters.
void GatherLine(Channel& channel, Text& line, Where where) {
  line.clear();
  channel.last_line = kNoLine;
  bool after_line_feed = false;
  while (HasByte(channel, where)) {
    const char* block = channel.block.get();
    const size_t begin = channel.position;
    const void* found = std::memchr(block + begin, kCarriageReturn, channel.end - begin);
    const size_t run_end =
        found ? static_cast<size_t>(static_cast<const char*>(found) - block) : channel.end;
    AppendRun(channel, begin, run_end, line);
    CheckLineLength(channel, line, where);
    if (run_end > begin) after_line_feed = block[run_end - 1] == kLineFeed;
    if (found == nullptr) {
      channel.position = channel.end;
      continue;
    }
    channel.position = run_end + 1;
    if (after_line_feed) {
      line += kCarriageReturn;
      CheckLineLength(channel, line, where);
      after_line_feed = false;
      continue;
    }
    if (HasByte(channel, where) && channel.block[channel.position] == kLineFeed) {
      ++channel.position;
    }
    return;
  }
  // The file ended the line, not a CR.
  NoteIfLineFeedsAlone(channel, line);
}

// ReadLine but for the plain lines of an index: the line by the reading
// rules, from the bytes of the block, reading more of the file where needed.
[[gnu::noinline]] void ReadLineFromBytes(Channel& input, Text& line, Where where) {
  if (input.mode != Mode::kInput || !HasByte(input, where)) RaiseError(kInputPastEnd, where);
  try {
    if (!TakePlainLine(input, line)) GatherLine(input, line, where);
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfStringSpace, where);
  }
}

int32_t SizeOf(const Channel& channel, Where where) {
  int64_t size = 0;
  if (int error = channel.file.Size(size)) RaiseHostError(error, channel.host_path, where);
  if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(size);
}

// A file opened for input whose name is the line just read from another
// input channel is taken for the first of a list of files to be opened in
// turn: the files the list names after that line are read ahead.
// The list is followed while its channel stays open.
void FollowListNaming(const Text& name) {
  for (int number = kFirstChannel; number <= kLastChannel; ++number) {
    const Channel* list = channels[number].get();
    if (!list || list->mode != Mode::kInput || list->last_line == kNoLine) continue;
    const std::string_view last_line(list->block.get() + list->last_line,
                                     list->position - 2 - list->last_line);
    if (last_line != name) continue;
    list_channel = number;
    FollowList(list->host_path, list->block_offset + static_cast<int64_t>(list->position));
    return;
  }
}

// Where a file to open stands on the host: a missing directory of the path
// is error 76, the drive's root 75. The rest is left to the open: it refuses
// a directory, and a file made by another program since the directory was
// read may be there.
HostLocation LocateFileOrRaise(const DosPath& path, Where where) {
  const HostLocation location = DosFileSystem::Current().LocateByName(path);
  if (location.found == Found::kPathMissing) RaiseError(kPathNotFound, where);
  if (location.found == Found::kDirectory) RaiseError(kPathFileAccessError, where);
  return location;
}

}  // namespace

void OpenInput(const Text& name, int channel, Where where) {
  const DosPath path = ResolveOrRaise(name, where);
  CheckFreeNumber(channel, where);
  const HostLocation location = LocateFileOrRaise(path, where);
  if (list_channel == 0) FollowListNaming(name);
  if (std::optional<platform::ReadAheadFile> read = TakeReadAhead(location.host_path)) {
    HostFile file = std::move(read->file);
    Install(channel, std::move(file), Mode::kInput, path, where, &*read);
    channels[channel]->host_path = location.host_path;
    return;
  }
  HostFile file;
  if (int error = file.OpenForReading(location.host_path)) {
    RaiseHostError(error, location.host_path, where);
  }
  Install(channel, std::move(file), Mode::kInput, path, where);
  channels[channel]->host_path = location.host_path;
}

void OpenOutput(const Text& name, int channel, Where where) {
  const DosPath path = ResolveOrRaise(name, where);
  CheckFreeNumber(channel, where);
  if (OpenAnywhere(path.Text())) RaiseError(kFileAlreadyOpen, where);
  const HostLocation location = LocateFileOrRaise(path, where);
  platform::ReadAhead::ForgetIfStarted(location.host_path);
  // Nothing outside the drive is written: the file's directories are walked
  // to, and the file opened, with no symbolic link followed.
  platform::EntryPlace place;
  if (int error = DosFileSystem::Current().PlaceOf(location.host_path, place)) {
    RaiseError(error, where);
  }
  // The old bytes of an existing file stay until the first pass.
  HostFile file;
  bool created = false;
  const int error = file.OpenForWriting(place, /*may_create=*/true, created,
                                        /*expect_missing=*/location.found == Found::kMissing);
  if (created) DosFileSystem::Current().NoteCreated(path);
  if (error != 0) RaiseHostError(error, location.host_path, where);
  Install(channel, std::move(file), Mode::kOutput, path, where);
  channels[channel]->host_path = location.host_path;
}

Text ReadLine(int channel, Where where) {
  Text line;
  ReadLine(channel, line, where);
  return line;
}

void ReadLine(int channel, Text& line, Where where) {
  Channel& input = OpenChannel(channel, where);
  if (input.mode == Mode::kInput && TakeIndexedLine(input, line)) return;
  ReadLineFromBytes(input, line, where);
}

bool AtEnd(int channel, Where where) {
  Channel& input = OpenChannel(channel, where);
  if (input.mode != Mode::kInput) RaiseError(kBadFileMode, where);
  return !HasByte(input, where);
}

void WriteText(int channel, const Text& text, Where where) {
  Channel& output = OutputChannel(channel, where);
  Put(channel, output, text.data(), text.size(), where);
}

void WriteLine(int channel, const Text& text, Where where) {
  static constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};
  Channel& output = OutputChannel(channel, where);
  Put(channel, output, text.data(), text.size(), where);
  Put(channel, output, kLineEnd, sizeof kLineEnd, where);
}

int32_t FileLength(int channel, Where where) {
  Channel& open = OpenChannel(channel, where);
  if (open.mode == Mode::kOutput) PassHeldOrRaise(channel, open, where);
  return SizeOf(open, where);
}

void CloseChannel(int channel, Where where) {
  if (!IsValidNumber(channel)) RaiseError(kBadFileNameOrNumber, where);
  if (!channels[channel]) return;
  const int pass_error =
      channels[channel]->mode == Mode::kOutput ? PassHeld(*channels[channel]) : 0;
  const std::string host_path = channels[channel]->host_path;
  const int pass_reason = channels[channel]->pass_reason;
  const int close_error = Release(channel);
  if (pass_error != 0) RaiseHostError(pass_error, host_path, where, pass_reason);
  if (close_error != 0) RaiseHostError(close_error, host_path, where);
}

void CloseAll(Where where) {
  for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
    if (channels[channel]) CloseChannel(channel, where);
  }
}

}  // namespace modscout
