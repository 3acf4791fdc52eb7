/*
 * Claims a DOS name as a work file of the run, removing whatever file stood under it.
 * ClaimWorkFile first makes sure of the lock on the start directory, then resolves the name,
 * deletes the old file and records the claim. The lock and the claims live in the run's
 * WorkFileClaims, so later calls find the lock held and a name already claimed is left alone.
 * Failures leave through RaiseError before the claim is added.
 */
#include "services/work_files.h"

#include <cerrno>
#include <string>
#include <utility>

#include "os/directory_lock.h"
#include "services/channels/work_file_claims.h"
#include "services/common/error_numbers.h"
#include "services/error_report.h"
#include "services/host/drive_errors.h"
#include "services/host/host_errors.h"
#include "services/run_channels.h"
#include "services/run_context.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

// The note must come first, as RaiseError does not return.
[[noreturn]] void RaiseNoted(int number, const std::string& subject, int error, Where where) {
  NoteFailure(subject, host::ReasonOf(error));
  RaiseError(number, where);
}

// Another run working in the start directory ends this one.
void LockStartDirectory(WorkFileClaims& files, const std::string& directory, Where where) {
  if (files.lock().held()) return;
  const int error = files.lock().Take(directory);
  // A file system that keeps no locks leaves the run as it was without them.
  if (error == 0 || error == ENOLCK || error == EOPNOTSUPP) return;
  // EWOULDBLOCK means that another process holds the lock; any other error is reported with the
  // system's reason.
  if (error != EWOULDBLOCK) {
    RaiseNoted(host::RemoveError(error).number, "the start directory", error, where);
  }
  const pid_t holder = files.lock().Holder();
  std::string command;
  // A failed lookup may leave part of a name behind; empty tells NoteDirectoryLocked that it is
  // unknown.
  if (holder > 0 && os::CommandNameOf(holder, command) != 0) command.clear();
  NoteDirectoryLocked(holder, command);
  RaiseError(kPermissionDenied, where);
}

}  // namespace

void ClaimWorkFile(const Text& name, Where where) {
  FlushPendingOutput();
  RunContext& run = TheRun();
  WorkFileClaims& files = run.work_files();
  dos::Drive& drive = run.drive();
  LockStartDirectory(files, drive.host_root(), where);

  dos::DosPath path;
  if (int error = host::ResolveDosName(name, path)) RaiseError(error, where);
  WorkFileClaims::Claim claim;
  claim.dos_path = path.Text();
  // Without this return, a second claim would delete what the run itself has written there since
  // the first.
  if (files.Claimed(claim.dos_path)) return;

  // What is left of the name from before goes, before anything else is done.
  std::string host_path;
  const dos::Found found = drive.LocateByName(path, host_path);
  if (found == dos::Found::kPathMissing) RaiseError(kPathNotFound, where);
  if (found == dos::Found::kDirectory) RaiseError(kPathFileAccessError, where);
  claim.shown_name = ShownName(host_path);
  // When nothing was found there is nothing to remove, and the name is claimed all the same.
  if (found == dos::Found::kFile) {
    os::EntryPlace place;
    if (host::Failure failure = host::PlaceOf(drive, host_path, place)) {
      RaiseError(failure.number, where);
    }
    if (int error = os::RemoveFileEntry(place)) {
      RaiseNoted(host::RemoveError(error).number, claim.shown_name, error, where);
    }
    // Told only once the removal has succeeded, so the drive does not drop a file that is still
    // there.
    drive.NoteRemoved(path);
  }
  // Moved only here, since LocateByName and NoteRemoved still need `path` above.
  claim.path = std::move(path);
  files.Add(std::move(claim));
}

}  // namespace modscout
