// The built-in command interpreter. It splits the command line itself, so
// no shell ever sees it: characters a shell would act on are just
// characters here, and name resolution refuses most of them.
#include "dos/interpreter.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/change_rules.h"
#include "dos/command_parts.h"
#include "dos/listing.h"
#include "os/file.h"

namespace modscout::dos {
namespace {

struct Redirection {
  bool present = false;
  bool append = false;
  std::string target;
};

// Takes the redirection out of the command line and returns what is left of
// it. Only the last ">" (or ">>") redirects, to the word after it: a ">"
// before it, like "<" and "|", stays in the command as a character of its
// word. A name put into a command line ahead of its own redirection can thus
// never redirect the command; as a name it matches no file. `rest` holds
// the command when it is not the line itself.
std::string_view TakeRedirection(std::string_view line, Redirection& redirection,
                                 std::string& rest) {
  const size_t at = line.rfind('>');
  if (at == std::string_view::npos) return line;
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
  rest = line.substr(0, token);
  rest += ' ';
  rest += line.substr(end);
  return rest;
}

// Removes one file and keeps the drive's names current. The entry itself
// goes (a symbolic link, not what it names), and only one reached with no
// symbolic link followed on the way.
bool RemoveFile(Drive& drive, const std::string& host_path, const DosPath& path) {
  os::DirectoryEntry entry;
  if (drive.EntryOf(host_path, entry) != 0 || RemoveEntryIfAllowed(entry) != 0) return false;
  drive.NoteRemoved(path);
  return true;
}

std::string DeleteOne(Drive& drive, const DosPath& path, std::string& host_path) {
  // The removal itself finds out what a known name stands for now. A name
  // that is only another file's alias names no file to remove.
  HostLocation location;
  location.found = drive.LocateByName(path, host_path, Use::kChange);
  if (location.found == Found::kFile) {
    if (RemoveFile(drive, host_path, path)) return "";
    location = drive.Locate(path, Use::kChange);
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

// DEL of the one name `name`, resolved into `path` and located into
// `host_path` (their storage reused): the answer.
std::string DelName(Drive& drive, std::string_view name, DosPath& path, std::string& host_path) {
  if (const NameError error = ResolveCommandName(name, path, true); error != NameError::kNone) {
    return Line(ResolutionMessage(error));
  }
  if (!HasWildcard(path.Leaf())) return DeleteOne(drive, path, host_path);
  const DosPath directory = path.Parent();
  const HostLocation location = drive.Locate(directory);
  if (location.found != Found::kDirectory) return Line(answer::kPathNotFound);
  const std::string pattern = PatternFields(path.Leaf(), "");
  if (NamesEverything(pattern)) return Line(answer::kDeleteAllRefused);
  bool matched = false;
  bool refused = false;
  drive.ForEachMatchingEntry(directory, pattern, [&](const DosEntry& entry) {
    if (entry.is_directory) return;
    matched = true;
    DosPath file = directory;
    file.components.push_back(entry.dos_name);
    if (!RemoveFile(drive, location.host_path + "/" + entry.host_name, file)) refused = true;
  });
  if (!matched) return Line(answer::kFileNotFound);
  return refused ? Line(answer::kAccessDenied) : "";
}

std::string Del(Drive& drive, const Arguments& arguments) {
  if (arguments.names.empty()) return Line(answer::kParameterMissing);
  DosPath path;
  std::string host_path;
  return DelName(drive, arguments.names.front(), path, host_path);
}

void Execute(Drive& drive, std::string_view command, Output& out, ListedDirectory* listed) {
  Arguments arguments;
  const std::string_view verb = SplitCommand(command, arguments);
  if (verb.empty()) return;
  if (IsVerb(verb, "DIR")) {
    ListDirectory(drive, arguments, out, listed);
  } else if (IsVerb(verb, "DEL") || IsVerb(verb, "ERASE")) {
    out.Write(Del(drive, arguments));
  } else {
    out.Write(Line(answer::kBadCommand));
  }
}

// The redirection target, open, and what is needed to take back what was
// written into it.
struct Redirected {
  os::File file;
  os::DirectoryEntry entry;
  DosPath path;
  int64_t size_before = 0;  // when appended to
};

// Opens the redirection target on drive C:, created or replaced (or
// appended to; with `create_new`, created only): an ordinary file reached
// with no symbolic link followed. Returns 0, or the errno that refuses it.
int OpenRedirection(Drive& drive, const Redirection& redirection, bool create_new,
                    Redirected& target, os::File* created_file) {
  if (redirection.target.empty() ||
      ResolveDosName(redirection.target, target.path) != NameError::kNone) {
    return EINVAL;
  }
  const HostLocation location = drive.Locate(target.path, Use::kChange);
  if (location.found == Found::kPathMissing) return ENOENT;
  if (location.found == Found::kDirectory) return EISDIR;
  const bool must_create = create_new && !redirection.append;
  if (must_create && location.found != Found::kMissing) return EEXIST;
  if (int error = drive.EntryOf(location.host_path, target.entry)) return error;
  bool created = false;
  int error = 0;
  if (must_create) {
    error = target.file.CreateNew(target.entry);
    created = error == 0;
  } else {
    error = OpenForWritingIfAllowed(target.file, target.entry, created,
                                    location.found == Found::kMissing);
  }
  if (created) drive.NoteCreated(target.path);
  if (error != 0) return error;
  if (created && created_file != nullptr) {
    if (int duplicate_error = target.file.Duplicate(*created_file)) return duplicate_error;
  }
  if (redirection.append) {
    target.size_before = target.file.size_at_open();
    return target.file.MoveToEnd();
  }
  return created ? 0 : target.file.Truncate(0);
}

std::optional<Output::Target> TargetAsOpened(const os::File& file) {
  os::FileIdentity identity;
  if (!file.Identify(identity)) return std::nullopt;
  constexpr int64_t kNanoseconds = 1000000000;
  return Output::Target{identity.device, identity.inode, static_cast<uint64_t>(identity.size),
                        identity.modified_ns / kNanoseconds};
}

// Passes every byte to the file; returns 0 or the errno of the failure
// (ENOSPC when the disk takes no more).
int WriteWhole(os::File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    if (int error = file.Write(bytes.data(), bytes.size(), written)) return error;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Takes away what a command that could not write all of its output wrote
// into the target: a replaced file goes, one appended to gets its old size
// back. False when that cannot be done.
bool TakeBackOutput(Drive& drive, const Redirection& redirection, Redirected& target,
                    const std::optional<Output::Target>& opened) {
  if (redirection.append)
    return target.file.is_open() && target.file.Truncate(target.size_before) == 0;
  // Only the entry that was opened is removed, not one put in its place since.
  os::FileIdentity now;
  if (!opened || os::IdentifyEntry(target.entry, now) != 0 || now.device != opened->device ||
      now.inode != opened->inode || RemoveEntryIfAllowed(target.entry) != 0) {
    return false;
  }
  drive.NoteRemoved(target.path);
  return true;
}

}  // namespace

bool IsLoneWord(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (IsBlank(c) || c == '>') return false;
  }
  return true;
}

void DeleteLoneWord(std::string_view name, const ConsoleWriter& console, Drive& drive,
                    LoneDeleteStorage& storage) {
  // The answer is one line or none, given to the console whole, as the
  // command's output would be.
  const std::string answer = DelName(drive, name, storage.path, storage.host_path);
  if (!answer.empty()) console(answer);
}

int RunBuiltInCommand(std::string_view command_line, const ConsoleWriter& console, Drive& drive,
                      RedirectionReport* report, ListedDirectory* listed) {
  Redirection redirection;
  std::string rest;
  const std::string_view command = TakeRedirection(command_line, redirection, rest);
  if (!redirection.present) {
    Output out(console);
    Execute(drive, command, out, listed);
    out.Flush();
    return 0;
  }
  // The target exists before the command runs, so a listing shows it.
  Redirected target;
  const int refused = OpenRedirection(drive, redirection, report != nullptr && report->create_new,
                                      target, report != nullptr ? &report->created : nullptr);
  if (report != nullptr) {
    report->target = target.path.Text();
    report->refused = refused;
  }
  if (refused != 0) {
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
  Execute(drive, command, out, listed);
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
  if (report != nullptr) report->unwritten = error;
  console(Line(os::LeavesNoRoom(error) ? answer::kInsufficientDiskSpace : answer::kWriteFault));
  return taken_back ? 0 : error;
}

}  // namespace modscout::dos
