#include "services/commands/work_files.h"

#include <cerrno>
#include <string>
#include <utility>

#include "dos/drive.h"
#include "os/directory_lock.h"
#include "services/errors/error_numbers.h"
#include "services/errors/host_errors.h"
#include "services/errors/run_error.h"
#include "services/files/channel_file.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_claims.h"
#include "services/notes/user_notes.h"

namespace modscout {

void WorkFiles::LockStartDirectory(Where where) {
  if (claims_.lock().held()) return;
  const int error = claims_.lock().Take(drive_.host_root());
  // A file system that keeps no locks leaves the run as it was without them.
  if (error == 0 || error == ENOLCK || error == EOPNOTSUPP) return;
  if (error != EWOULDBLOCK) throw HostError(Operation::kRemove, error, "the start directory", where);
  const pid_t holder = claims_.lock().Holder();
  std::string command;
  if (holder > 0 && os::CommandNameOf(holder, command) != 0) command.clear();
  notes_.DirectoryLocked(holder, command);
  throw RunError(kPermissionDenied, where);
}

void WorkFiles::ClaimWorkFile(const Text& name, Where where) {
  channels_.FlushPending();
  LockStartDirectory(where);

  dos::DosPath path;
  if (int error = ErrorNumberOf(dos::ResolveDosName(name, path))) throw RunError(error, where);
  WorkFileClaims::Claim claim;
  claim.dos_path = path.Text();
  if (claims_.Claimed(claim.dos_path)) return;

  // What is left of the name from before goes, before anything else is done.
  std::string host_path;
  const dos::Found found = drive_.LocateByName(path, host_path);
  if (found == dos::Found::kPathMissing) throw RunError(kPathNotFound, where);
  if (found == dos::Found::kDirectory) throw RunError(kPathFileAccessError, where);
  claim.shown_name = Escaped(ShownPath(drive_.host_root(), host_path));
  if (found == dos::Found::kFile) {
    os::EntryPlace place;
    if (int error = drive_.PlaceOf(host_path, place)) {
      throw RunError(ErrorNumberOf(Operation::kDirectory, error), where);
    }
    if (int error = os::RemoveFileEntry(place)) {
      throw HostError(Operation::kRemove, error, claim.shown_name, where);
    }
    drive_.NoteRemoved(path);
  }
  claim.path = std::move(path);
  claims_.Add(std::move(claim));
}

}  // namespace modscout
