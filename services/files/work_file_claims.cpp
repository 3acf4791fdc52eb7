/*
 * Keeps account of which claimed work files this run made, and says why one may not be read back.
 * A claim gets its file's identity either from the handle that created it or, for files a command
 * made, from a look at the host once the command ended. WhyNotReadBack judges by these notes, so
 * they must come before it.
 */
#include "services/files/work_file_claims.h"

#include <string>
#include <utility>

#include "services/errors/host_errors.h"

namespace modscout {
namespace {

// Where a claimed work file stands on the host now.
bool EntryOf(dos::Drive& drive, const dos::DosPath& path, os::EntryPlace& place) {
  std::string host_path;
  if (drive.LocateByName(path, host_path) == dos::Found::kPathMissing) return false;
  return drive.PlaceOf(host_path, place) == 0;
}

}  // namespace

bool WorkFileClaims::Claimed(std::string_view dos_path) const { return Find(dos_path) != nullptr; }

void WorkFileClaims::NoteCreated(std::string_view dos_path, os::File created) {
  Claim* claim = Find(dos_path);
  os::FileIdentity identity;
  if (claim == nullptr || !created.Identify(identity)) return;
  claim->created = identity;
  // While this handle is open, the host cannot give the inode number to another file, so device
  // and inode still tell a replacement apart.
  claim->kept_open = std::move(created);
}

void WorkFileClaims::NoteCommandEnded(dos::Drive& drive, const std::string& how_it_ended) {
  for (Claim& claim : claims_) {
    if (claim.created) continue;
    os::EntryPlace place;
    os::File made;
    os::FileIdentity entry;
    // The identity is read from the opened file, not its name; a second hard link rules the file
    // out.
    if (EntryOf(drive, claim.path, place) && made.OpenEntryForReading(place) == 0 &&
        made.Identify(entry) && os::IsOrdinaryFile(entry) && entry.owner == os::ThisUser() &&
        entry.links == 1) {
      claim.created = entry;
      claim.kept_open = std::move(made);
    } else {
      claim.command_end = how_it_ended;
    }
  }
}

void WorkFileClaims::NoteNotWrittenWhole(std::string_view dos_path, int error) {
  if (Claim* claim = Find(dos_path)) claim->unwritten = error;
}

std::string WorkFileClaims::WhyNotReadBack(std::string_view dos_path, std::string& refused_name,
                                           const os::FileIdentity* opened) const {
  const Claim* claim = Find(dos_path);
  if (claim == nullptr) return {};
  std::string reason;
  // The order matters: the last branch reads created, which the one before has found set. Without
  // an opened file, nothing is compared.
  if (claim->unwritten != 0) {
    reason =
        ReasonOf(claim->unwritten) + "; the command's output did not fit and was taken away";
  } else if (!claim->created) {
    reason =
        claim->command_end.empty()
            ? std::string("not created by this run")
            : "no ordinary file of this user that the command created (" + claim->command_end + ")";
  } else if (opened != nullptr &&
             (opened->device != claim->created->device || opened->inode != claim->created->inode)) {
    reason = "not the file this run wrote: it was replaced meanwhile";
  }
  // An empty reason, also given for an unclaimed path, leaves refused_name as it was.
  if (!reason.empty()) refused_name = claim->shown_name;
  return reason;
}

void WorkFileClaims::Add(Claim claim) { claims_.push_back(std::move(claim)); }

const WorkFileClaims::Claim* WorkFileClaims::Find(std::string_view dos_path) const {
  // Of two claims with the same path, the first added is found.
  for (const Claim& claim : claims_) {
    if (claim.dos_path == dos_path) return &claim;
  }
  return nullptr;
}

WorkFileClaims::Claim* WorkFileClaims::Find(std::string_view dos_path) {
  return const_cast<Claim*>(std::as_const(*this).Find(dos_path));
}

}  // namespace modscout
