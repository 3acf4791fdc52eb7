// The built-in command interpreter. It splits the command line itself, so
// no shell ever sees it: characters a shell would act on are just
// characters here, and name resolution refuses most of them.
#include "platform/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_file.h"
#include "platform/read_ahead.h"
#include "services/error_numbers.h"

namespace modscout::platform {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// The interpreter's answers (apart from the run-time error numbers of the
// same names).
namespace answer {
constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kPathNotFound = "Path not found";
constexpr std::string_view kInvalidDrive = "Invalid drive specification";
constexpr std::string_view kInvalidSwitch = "Invalid switch - ";
constexpr std::string_view kParameterMissing = "Required parameter missing";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kFileCreationError = "File creation error";
// Redirected output that could not be written whole.
constexpr std::string_view kInsufficientDiskSpace = "Insufficient disk space";
constexpr std::string_view kWriteFault = "Write fault error writing drive C";
// DEL of every file would ask this; nothing can answer, so the answer is N.
constexpr std::string_view kDeleteAllRefused = "Are you sure (Y/N)?N";
}  // namespace answer

// The listing's fixed lines.
constexpr std::string_view kVolumeLine = " Volume in drive C has no label";
constexpr std::string_view kDirectoryOf = " Directory of  ";
constexpr std::string_view kDirectoryField = " <DIR>   ";
constexpr size_t kSizeWidth = 9;
constexpr size_t kCountWidth = 9;
constexpr size_t kFreeWidth = 9;
constexpr size_t kWideColumns = 5;
constexpr std::string_view kWideGap = "    ";

// The finder takes a listing shorter than 71 bytes for "nothing matched".
// The answer to no match is far below that, and every listing that names
// an entry is above it: header, one short (wide) entry line and the totals.
constexpr size_t kListingThreshold = 71;
static_assert(answer::kFileNotFound.size() + kCrLf.size() < kListingThreshold);
constexpr size_t kShortestListing = kCrLf.size() + kVolumeLine.size() + kCrLf.size() +
                                    kDirectoryOf.size() + std::string_view("C:\\").size() +
                                    2 * kCrLf.size() + 12 + kCrLf.size() + kCountWidth +
                                    std::string_view(" File(s) ").size() + kFreeWidth +
                                    std::string_view(" bytes free").size() + kCrLf.size();
static_assert(kShortestListing >= kListingThreshold);

std::string Line(std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Redirection {
  bool present = false;
  bool append = false;
  std::string target;
};

// Takes the redirection out of the command line and returns what is left of
// it. Only the last ">" (or ">>") redirects, to the word after it: a ">"
// before it, like "<" and "|", stays in the command as a character of its
// word. A name put into a command line ahead of its own redirection can thus
// never redirect the command; as a name it matches no file.
std::string TakeRedirection(std::string_view line, Redirection& redirection) {
  const size_t at = line.rfind('>');
  if (at == std::string_view::npos) return std::string(line);
  redirection.present = true;
  size_t token = at;
  if (at > 0 && line[at - 1] == '>') {
    redirection.append = true;
    --token;
  }
  size_t position = at + 1;
  while (position < line.size() && IsBlank(line[position])) ++position;
  size_t end = position;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  redirection.target = std::string(line.substr(position, end - position));
  std::string rest(line.substr(0, token));
  rest += ' ';
  rest += line.substr(end);
  return rest;
}

// Words split at blanks; a slash starts a switch, also inside a word.
std::vector<std::string> SplitWords(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  auto finish = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (char c : command) {
    if (IsBlank(c)) {
      finish();
    } else if (c == '/') {
      finish();
      word = "/";
    } else {
      word += c;
    }
  }
  finish();
  return words;
}

struct Arguments {
  std::vector<std::string> names;
  std::vector<std::string> switches;
};

Arguments SortArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  for (size_t i = 1; i < words.size(); ++i) {
    (words[i][0] == '/' ? arguments.switches : arguments.names).push_back(words[i]);
  }
  return arguments;
}

// A name's 8.3 fields as DOS keeps them: base padded to 8, extension to 3.
std::string Fields(std::string_view dos_name) {
  std::string fields(11, ' ');
  const auto [base, extension] = dos_name == "." || dos_name == ".."
                                     ? std::pair<std::string_view, std::string_view>{dos_name, {}}
                                     : SplitDosName(dos_name);
  fields.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
  fields.replace(8, std::min<size_t>(extension.size(), 3), extension.substr(0, 3));
  return fields;
}

// A pattern's 8.3 fields: a star fills the rest of its field with '?'.
// Without an extension given, the extension is `missing_extension`.
std::string PatternFields(std::string_view leaf, std::string_view missing_extension) {
  std::string pattern(11, ' ');
  const size_t dot = leaf.find('.');
  auto fill = [&pattern](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(pattern.begin() + start + i, pattern.begin() + start + width, '?');
        return;
      }
      pattern[start + i] = part[i];
    }
  };
  fill(leaf.substr(0, dot), 0, 8);
  fill(dot == std::string_view::npos ? missing_extension : leaf.substr(dot + 1), 8, 3);
  return pattern;
}

// '?' matches any character, the blank padding included.
bool Matches(std::string_view pattern, std::string_view fields) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  }
  return true;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool NamesEverything(std::string_view pattern) {
  return pattern.find_first_not_of('?') == std::string_view::npos;
}

// The last component of a name as typed (after the drive and separators).
std::string_view TypedLeaf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

int64_t ModificationTime(const std::string& host_path) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtime);
}

std::string RightAligned(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "  m-dd-yy  h:mma" in local time.
std::string DateAndTime(int64_t mtime) {
  const time_t seconds = static_cast<time_t>(mtime);
  tm local{};
  localtime_r(&seconds, &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "  %2d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                (local.tm_year + 1900) % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return text;
}

// A command's output on its way to the console or the redirection target,
// handed on in pieces of about kPieceSize bytes, so that a long listing is
// never held whole.
class Output {
 public:
  // The redirection target as it stood when opened.
  struct Target {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t mtime;
  };

  explicit Output(ConsoleWriter deliver, std::optional<Target> target = std::nullopt)
      : deliver_(std::move(deliver)), target_(target) {
    buffer_.reserve(kPieceSize + 256);
  }

  void Write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kPieceSize) Flush();
  }

  void Flush() {
    if (buffer_.empty()) return;
    deliver_(buffer_);
    buffer_.clear();
  }

  const std::optional<Target>& target() const { return target_; }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;

  ConsoleWriter deliver_;
  std::optional<Target> target_;
  std::string buffer_;
};

struct ListedEntry {
  std::string fields;
  bool is_directory;
  uint64_t size;
  int64_t mtime;
};

std::string EntryLine(const ListedEntry& entry) {
  std::string line = entry.fields.substr(0, 8);
  line += ' ';
  line += entry.fields.substr(8, 3);
  line += entry.is_directory ? std::string(kDirectoryField)
                             : RightAligned(std::to_string(entry.size), kSizeWidth);
  line += DateAndTime(entry.mtime);
  line += kCrLf;
  return line;
}

// Writes a listing as its entries come: the header before the first, the
// totals after the last, "File not found" when there is none.
class ListingWriter {
 public:
  ListingWriter(Output& out, DosFileSystem& drive, const DosPath& directory, bool wide)
      : out_(out), drive_(drive), directory_(directory), wide_(wide) {}

  void Add(const ListedEntry& entry) {
    if (count_ == 0) WriteHeader();
    if (!wide_) {
      out_.Write(EntryLine(entry));
    } else {
      const size_t column = count_ % kWideColumns;
      if (column != 0) out_.Write(kWideGap);
      out_.Write(std::string_view(entry.fields).substr(0, 8));
      out_.Write(" ");
      out_.Write(std::string_view(entry.fields).substr(8, 3));
      if (column == kWideColumns - 1) out_.Write(kCrLf);
    }
    ++count_;
  }

  void Finish() {
    if (count_ == 0) {
      out_.Write(Line(answer::kFileNotFound));
      return;
    }
    if (wide_ && count_ % kWideColumns != 0) out_.Write(kCrLf);
    std::string totals = RightAligned(std::to_string(count_), kCountWidth);
    totals += " File(s) ";
    totals += RightAligned(std::to_string(free_bytes_), kFreeWidth);
    totals += " bytes free";
    totals += kCrLf;
    out_.Write(totals);
  }

 private:
  void WriteHeader() {
    // The free space before the listing takes any of it.
    free_bytes_ = drive_.FreeBytes();
    out_.Write(kCrLf);
    out_.Write(Line(kVolumeLine));
    out_.Write(Line(std::string(kDirectoryOf) + directory_.Text()));
    out_.Write(kCrLf);
  }

  Output& out_;
  DosFileSystem& drive_;
  const DosPath& directory_;
  const bool wide_;
  size_t count_ = 0;
  uint64_t free_bytes_ = 0;
};

// What a DIR name lists: a directory and the pattern for its entries.
struct Selection {
  DosPath directory;
  std::string host_directory;
  std::string pattern;
};

std::string_view ResolutionMessage(int error) {
  return error == kDeviceUnavailable ? answer::kInvalidDrive : answer::kFileNotFound;
}

// Returns the message to answer instead, empty on success.
std::string_view SelectForListing(DosFileSystem& drive, std::string name, Selection& selection) {
  if (name.empty() || name.back() == '\\' || (name.size() == 2 && name[1] == ':')) name += "*.*";
  DosPath path;
  if (int error = ResolveDosName(name, path, true)) return ResolutionMessage(error);
  if (!HasWildcard(path.Leaf())) {
    const HostLocation location = drive.Locate(path);
    if (location.found == Found::kPathMissing) return answer::kPathNotFound;
    if (location.found == Found::kDirectory) {
      selection = {path, location.host_path, std::string(11, '?')};
      return {};
    }
  }
  // NAME alone means NAME.*; NAME. means no extension.
  const bool extension_typed = TypedLeaf(name).find('.') != std::string_view::npos;
  selection.directory = path.Parent();
  selection.pattern = PatternFields(path.Leaf(), extension_typed ? "" : "*");
  const HostLocation location = drive.Locate(selection.directory);
  if (location.found != Found::kDirectory) return answer::kPathNotFound;
  selection.host_directory = location.host_path;
  return {};
}

std::string_view FirstUnknownSwitch(const std::vector<std::string>& switches,
                                    std::initializer_list<std::string_view> known) {
  for (const std::string& option : switches) {
    if (std::find(known.begin(), known.end(), UpperCased(option)) == known.end()) return option;
  }
  return {};
}

void Dir(DosFileSystem& drive, const Arguments& arguments, Output& out) {
  if (std::string_view unknown = FirstUnknownSwitch(arguments.switches, {"/W", "/P"});
      !unknown.empty()) {
    out.Write(Line(std::string(answer::kInvalidSwitch) + std::string(unknown)));
    return;
  }
  const bool wide =
      std::any_of(arguments.switches.begin(), arguments.switches.end(),
                  [](const std::string& option) { return UpperCased(option) == "/W"; });
  Selection selection;
  const std::string name = arguments.names.empty() ? "" : arguments.names.front();
  if (std::string_view message = SelectForListing(drive, name, selection); !message.empty()) {
    out.Write(Line(message));
    return;
  }
  ListingWriter listing(out, drive, selection.directory, wide);
  auto consider = [&](std::string_view dos_name, bool is_directory, uint64_t size, int64_t mtime) {
    std::string fields = Fields(dos_name);
    if (Matches(selection.pattern, fields)) {
      listing.Add({std::move(fields), is_directory, size, mtime});
    }
  };
  if (!selection.directory.components.empty()) {
    consider(".", true, 0, ModificationTime(selection.host_directory));
    consider("..", true, 0, ModificationTime(drive.Locate(selection.directory.Parent()).host_path));
  }
  const std::optional<Output::Target>& target = out.target();
  const auto listed = [&](std::string_view dos_name) {
    return Matches(selection.pattern, Fields(dos_name));
  };
  drive.ForEachEntry(selection.directory, listed, [&](const DosEntry& entry) {
    // The listing's own file shows as it was opened: the part of the
    // listing already written into it is not counted.
    const bool own = target && entry.device == target->device && entry.inode == target->inode;
    listing.Add({Fields(entry.dos_name), entry.is_directory, own ? target->size : entry.size,
                 own ? target->mtime : entry.mtime});
  });
  listing.Finish();
}

// Removes one file and keeps the drive's names current. The entry itself
// goes (a symbolic link, not what it names), and only one reached with no
// symbolic link followed on the way.
bool RemoveFile(DosFileSystem& drive, const std::string& host_path, const DosPath& path) {
  ReadAhead::ForgetIfStarted(host_path);  // a command changes it
  EntryPlace place;
  if (drive.PlaceOf(host_path, place) != 0 || !RemoveEntry(place)) return false;
  drive.NoteRemoved(path);
  return true;
}

std::string DeleteOne(DosFileSystem& drive, const DosPath& path) {
  // The removal itself finds out what a known name stands for now.
  HostLocation location = drive.LocateByName(path);
  if (location.found == Found::kFile) {
    if (RemoveFile(drive, location.host_path, path)) return "";
    location = drive.Locate(path);
  }
  switch (location.found) {
    case Found::kFile:
      return Line(answer::kAccessDenied);
    case Found::kDirectory:  // DOS reads this as every file in it
      return Line(answer::kDeleteAllRefused);
    case Found::kPathMissing:
      return Line(answer::kPathNotFound);
    case Found::kMissing:
      break;
  }
  return Line(answer::kFileNotFound);
}

std::string Del(DosFileSystem& drive, const Arguments& arguments) {
  if (!arguments.switches.empty())
    return Line(std::string(answer::kInvalidSwitch) + arguments.switches[0]);
  if (arguments.names.empty()) return Line(answer::kParameterMissing);
  DosPath path;
  if (int error = ResolveDosName(arguments.names.front(), path, true)) {
    return Line(ResolutionMessage(error));
  }
  if (!HasWildcard(path.Leaf())) return DeleteOne(drive, path);
  const DosPath directory = path.Parent();
  const HostLocation location = drive.Locate(directory);
  if (location.found != Found::kDirectory) return Line(answer::kPathNotFound);
  const std::string pattern = PatternFields(path.Leaf(), "");
  if (NamesEverything(pattern)) return Line(answer::kDeleteAllRefused);
  bool matched = false;
  bool refused = false;
  const auto named = [&](std::string_view dos_name) { return Matches(pattern, Fields(dos_name)); };
  drive.ForEachEntry(directory, named, [&](const DosEntry& entry) {
    if (entry.is_directory) return;
    matched = true;
    DosPath file = directory;
    file.components.push_back(entry.dos_name);
    if (!RemoveFile(drive, location.host_path + "/" + entry.host_name, file)) refused = true;
  });
  if (!matched) return Line(answer::kFileNotFound);
  return refused ? Line(answer::kAccessDenied) : "";
}

void Execute(DosFileSystem& drive, std::string_view command, Output& out) {
  const std::vector<std::string> words = SplitWords(command);
  if (words.empty()) return;
  const std::string verb = UpperCased(words.front());
  const Arguments arguments = SortArguments(words);
  if (verb == "DIR") {
    Dir(drive, arguments, out);
  } else if (verb == "DEL" || verb == "ERASE") {
    out.Write(Del(drive, arguments));
  } else {
    out.Write(Line(answer::kBadCommand));
  }
}

// The redirection target, open, and what is needed to take back what was
// written into it.
struct Redirected {
  HostFile file;
  EntryPlace place;
  DosPath path;
  int64_t size_before = 0;  // when appended to
};

// Opens the redirection target on drive C:, created or replaced (or
// appended to): an ordinary file reached with no symbolic link followed.
// False when it cannot be.
bool OpenRedirection(DosFileSystem& drive, const Redirection& redirection, Redirected& target) {
  if (redirection.target.empty() || ResolveDosName(redirection.target, target.path) != 0) {
    return false;
  }
  const HostLocation location = drive.Locate(target.path);
  if (location.found != Found::kFile && location.found != Found::kMissing) return false;
  if (drive.PlaceOf(location.host_path, target.place) != 0) return false;
  ReadAhead::ForgetIfStarted(location.host_path);
  bool created = false;
  const int error = target.file.OpenForWriting(target.place, /*may_create=*/true, created,
                                               location.found == Found::kMissing);
  if (created) drive.NoteCreated(target.path);
  if (error != 0) return false;
  if (redirection.append) {
    target.size_before = target.file.size_at_open();
    return target.file.MoveToEnd() == 0;
  }
  return created || target.file.CutTo(0) == 0;
}

std::optional<Output::Target> TargetAsOpened(const HostFile& file) {
  FileIdentity identity;
  if (!file.Identify(identity)) return std::nullopt;
  constexpr int64_t kNanoseconds = 1000000000;
  return Output::Target{identity.device, identity.inode, static_cast<uint64_t>(identity.size),
                        identity.modified_ns / kNanoseconds};
}

// Passes every byte to the file; returns 0 or the run-time error number of
// the failure (61 when the disk takes no more).
int WriteWhole(HostFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    if (int error = file.Write(bytes.data(), bytes.size(), written)) return error;
    if (written == 0) return kDiskFull;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Takes away what a command that could not write all of its output wrote
// into the target: a replaced file goes, one appended to gets its old size
// back. False when that cannot be done.
bool TakeBackOutput(DosFileSystem& drive, const Redirection& redirection, Redirected& target,
                    const std::optional<Output::Target>& opened) {
  if (redirection.append)
    return target.file.is_open() && target.file.CutTo(target.size_before) == 0;
  // Only the entry that was opened is removed, not one put in its place since.
  struct stat now;
  if (!opened ||
      ::fstatat(target.place.directory, target.place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      static_cast<uint64_t>(now.st_dev) != opened->device ||
      static_cast<uint64_t>(now.st_ino) != opened->inode || !RemoveEntry(target.place)) {
    return false;
  }
  drive.NoteRemoved(target.path);
  return true;
}

}  // namespace

int RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console,
                      DosFileSystem& drive) {
  Redirection redirection;
  const std::string command = TakeRedirection(command_line, redirection);
  if (!redirection.present) {
    Output out(console);
    Execute(drive, command, out);
    out.Flush();
    return 0;
  }
  // The target exists before the command runs, so a listing shows it.
  Redirected target;
  if (!OpenRedirection(drive, redirection, target)) {
    console(Line(answer::kFileCreationError));
    return 0;
  }
  const std::optional<Output::Target> opened = TargetAsOpened(target.file);
  int write_error = 0;
  Output out(
      [&](std::string_view bytes) {
        if (write_error == 0) write_error = WriteWhole(target.file, bytes);
      },
      opened);
  Execute(drive, command, out);
  out.Flush();
  // Output cut short must not be taken for the whole: it is taken away and
  // the console says why. Where it cannot be, the caller is told.
  int error = write_error;
  bool taken_back = true;
  if (error != 0) {
    taken_back = TakeBackOutput(drive, redirection, target, opened);
    target.file.Close();
  } else if ((error = target.file.Close()) != 0) {
    taken_back = TakeBackOutput(drive, redirection, target, opened);
  }
  if (error == 0) return 0;
  console(Line(error == kDiskFull ? answer::kInsufficientDiskSpace : answer::kWriteFault));
  return taken_back ? 0 : error;
}

int RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console) {
  return RunBuiltInCommand(command_line, console, DosFileSystem::Current());
}

}  // namespace modscout::platform
