#include "services/work_files.h"

#include <cerrno>
#include <string>
#include <utility>

#include "services/channel_file.h"
#include "services/drive.h"
#include "services/error_numbers.h"
#include "services/error_report.h"
#include "services/host_errors.h"
#include "services/run_context.h"
#include "services/text_file.h"
#include "services/user_notes.h"
#include "services/work_file_claims.h"

namespace modscout {
namespace {

[[noreturn]] void RaiseNoted(int number, const std::string& subject, int error, Where where) {
  NoteFailure(subject, ReasonOf(error));
  RaiseError(number, where);
}

// Another run working in the start directory ends this one.
void LockStartDirectory(WorkFileClaims& files, Where where) {
  if (files.lock().held()) return;
  const int error = files.lock().Take(host::RunDrive().host_root());
  // A file system that keeps no locks leaves the run as it was without them.
  if (error == 0 || error == ENOLCK || error == EOPNOTSUPP) return;
  if (error != EWOULDBLOCK)
    RaiseNoted(host::RemoveError(error), "the start directory", error, where);
  const pid_t holder = files.lock().Holder();
  NoteCause(holder > 0 ? "another modscout run (process " + std::to_string(holder) +
                             ") is working in this directory"
                       : std::string("another modscout run is working in this directory"));
  RaiseError(kPermissionDenied, where);
}

// Where a claimed work file stands on the host now.
bool EntryOf(const dos::DosPath& path, os::EntryPlace& place) {
  host::Drive& drive = host::RunDrive();
  std::string host_path;
  if (drive.LocateByName(path, host_path) == host::Found::kPathMissing) return false;
  return drive.PlaceOf(host_path, place) == 0;
}

}  // namespace

void ClaimWorkFile(const Text& name, Where where) {
  PassDueOutput();
  WorkFileClaims& files = TheRun().work_files();
  LockStartDirectory(files, where);

  dos::DosPath path;
  if (int error = host::ResolveDosName(name, path)) RaiseError(error, where);
  WorkFileClaims::Claim claim;
  claim.dos_path = path.Text();
  if (files.Claimed(claim.dos_path)) return;

  // What is left of the name from before goes, before anything else is done.
  host::Drive& drive = host::RunDrive();
  std::string host_path;
  const host::Found found = drive.LocateByName(path, host_path);
  if (found == host::Found::kPathMissing) RaiseError(kPathNotFound, where);
  if (found == host::Found::kDirectory) RaiseError(kPathFileAccessError, where);
  claim.shown_name = ShownName(host_path);
  if (found == host::Found::kFile) {
    os::EntryPlace place;
    if (int error = drive.PlaceOf(host_path, place)) RaiseError(error, where);
    if (int error = os::RemoveFileEntry(place)) {
      RaiseNoted(host::RemoveError(error), claim.shown_name, error, where);
    }
    drive.NoteRemoved(path);
  }
  claim.path = std::move(path);
  files.Add(std::move(claim));
}

bool WorkFileClaims::Claimed(std::string_view dos_path) const { return Find(dos_path) != nullptr; }

void WorkFileClaims::NoteCreated(std::string_view dos_path, os::File created) {
  Claim* claim = Find(dos_path);
  os::FileIdentity identity;
  if (claim == nullptr || !created.Identify(identity)) return;
  claim->created = identity;
  claim->held = std::move(created);
}

void WorkFileClaims::NoteCommandEnded(const std::string& how_it_ended) {
  for (Claim& claim : claims_) {
    if (claim.created) continue;
    os::EntryPlace place;
    os::File made;
    os::FileIdentity entry;
    if (EntryOf(claim.path, place) && made.OpenEntryForReading(place) == 0 &&
        made.Identify(entry) && os::IsOrdinaryFile(entry) && entry.owner == os::ThisUser() &&
        entry.links == 1) {
      claim.created = entry;
      claim.held = std::move(made);
    } else {
      claim.command_end = how_it_ended;
    }
  }
}

bool WorkFileClaims::IsReadBack(std::string_view dos_path, const os::FileIdentity* opened) const {
  const Claim* claim = Find(dos_path);
  if (claim == nullptr) return true;
  if (!claim->created) {
    NoteFailure(claim->shown_name,
                claim->command_end.empty()
                    ? std::string("not created by this run")
                    : "no ordinary file of this user that the command created (" +
                          claim->command_end + ")");
    return false;
  }
  if (opened != nullptr &&
      (opened->device != claim->created->device || opened->inode != claim->created->inode)) {
    NoteFailure(claim->shown_name, "not the file this run wrote: it was replaced meanwhile");
    return false;
  }
  return true;
}

void WorkFileClaims::Add(Claim claim) { claims_.push_back(std::move(claim)); }

const WorkFileClaims::Claim* WorkFileClaims::Find(std::string_view dos_path) const {
  for (const Claim& claim : claims_) {
    if (claim.dos_path == dos_path) return &claim;
  }
  return nullptr;
}

WorkFileClaims::Claim* WorkFileClaims::Find(std::string_view dos_path) {
  return const_cast<Claim*>(std::as_const(*this).Find(dos_path));
}

}  // namespace modscout
