#include "services/commands/work_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "dos/change_rules.h"
#include "dos/drive.h"
#include "os/directory_lock.h"
#include "services/errors/error_numbers.h"
#include "services/errors/host_errors.h"
#include "services/errors/run_error.h"
#include "services/files/channel_file.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "services/notes/user_notes.h"

namespace modscout {
namespace {

// What is left under a work file's name goes when it is an ordinary file or
// a symbolic link (the link itself): 0, also when nothing is there, or the
// errno; a directory or special file is refused with the refusal of its
// kind, another user's file as the rules of change say.
int RemoveLeftover(const os::DirectoryEntry& entry) {
  os::FileIdentity identity;
  if (int error = os::IdentifyEntry(entry, identity)) return error == ENOENT ? 0 : error;
  if (!S_ISLNK(identity.mode)) {
    if (int refusal = os::RefusalOfKind(identity.mode)) return refusal;
  }
  if (int refusal = dos::RefusalToRemove(identity, entry)) return refusal;
  const int error = os::RemoveEntry(entry);
  return error == ENOENT ? 0 : error;
}

}  // namespace

void WorkFiles::LockStartDirectory(Where where) {
  if (registry_.lock().held()) return;
  const int error = registry_.lock().Take(drive_.host_root());
  // A file system that keeps no locks leaves the run as it was without them.
  if (error == 0 || error == ENOLCK || error == EOPNOTSUPP) return;
  if (error != EWOULDBLOCK)
    throw HostError(Operation::kRemove, error, "the start directory", where);
  const pid_t holder = registry_.lock().Holder();
  std::string command;
  if (holder > 0 && os::CommandNameOf(holder, command) != 0) command.clear();
  notes_.DirectoryLocked(holder, command);
  throw RunError(kPermissionDenied, where);
}

void WorkFiles::ReserveWorkFile(const Text& name, Where where) {
  channels_.FlushPending();
  LockStartDirectory(where);

  dos::DosPath path;
  if (int error = ErrorNumberOf(dos::ResolveDosName(name, path))) throw RunError(error, where);
  WorkFileRegistry::WorkFile work_file;
  work_file.dos_path = path.Text();
  if (registry_.IsWorkFile(work_file.dos_path)) return;

  // What is left of the name from before goes, before anything else is done.
  std::string host_path;
  const dos::Found found = drive_.LocateByName(path, host_path);
  if (found == dos::Found::kPathMissing) throw RunError(kPathNotFound, where);
  if (found == dos::Found::kDirectory) throw RunError(kPathFileAccessError, where);
  work_file.shown_name = Escaped(ShownPath(drive_.host_root(), host_path));
  if (found == dos::Found::kFile) {
    os::DirectoryEntry entry;
    if (int error = drive_.EntryOf(host_path, entry)) {
      throw RunError(ErrorNumberOf(Operation::kDirectory, error), where);
    }
    if (int error = RemoveLeftover(entry)) {
      throw HostError(Operation::kRemove, error, work_file.shown_name, where);
    }
    drive_.NoteRemoved(path);
  }
  work_file.path = std::move(path);
  registry_.Add(std::move(work_file));
}

}  // namespace modscout
