/*
 * Keeps, for each reserved work file, the evidence that this run made it, so that a read-back can
 * be refused with a reason. Add fills the list; the three Note methods then record what became of
 * an entry, and WhyNotReadBack weighs that record. Entries are matched by their exact DOS path
 * text; a path not reserved is passed over by the notes and draws no objection.
 */
#include "services/files/work_file_registry.h"

#include <string>
#include <utility>

#include "services/errors/host_errors.h"

namespace modscout {
namespace {

// Where a reserved work file stands on the host now.
bool LocateEntry(dos::Drive& drive, const dos::DosPath& path, os::DirectoryEntry& entry) {
  std::string host_path;
  if (drive.LocateByName(path, host_path) == dos::Found::kPathMissing) return false;
  return drive.EntryOf(host_path, entry) == 0;
}

}  // namespace

bool WorkFileRegistry::IsWorkFile(std::string_view dos_path) const {
  return Find(dos_path) != nullptr;
}

void WorkFileRegistry::NoteCreated(std::string_view dos_path, os::File created) {
  WorkFile* work_file = Find(dos_path);
  os::FileIdentity identity;
  // Identified before the move below gives the file away; on failure the entry still counts as not
  // created.
  if (work_file == nullptr || !created.Identify(identity)) return;
  work_file->created = identity;
  work_file->kept_open = std::move(created);
}

void WorkFileRegistry::NoteCommandEnded(dos::Drive& drive, const std::string& how_it_ended) {
  for (WorkFile& work_file : files_) {
    if (work_file.created) continue;
    os::DirectoryEntry entry;
    os::File made;
    os::FileIdentity identity;
    // The checks ask the opened file, not its name, so the file that passes is the very one kept
    // open. Each step needs the one before it.
    if (LocateEntry(drive, work_file.path, entry) && made.OpenEntryForReading(entry) == 0 &&
        made.Identify(identity) && os::IsOrdinaryFile(identity) &&
        identity.owner == os::ThisUser() && identity.links == 1) {
      work_file.created = identity;
      work_file.kept_open = std::move(made);
    } else {
      work_file.command_end = how_it_ended;
    }
  }
}

void WorkFileRegistry::NoteNotWrittenWhole(std::string_view dos_path, int error) {
  if (WorkFile* work_file = Find(dos_path)) work_file->unwritten = error;
}

std::string WorkFileRegistry::WhyNotReadBack(std::string_view dos_path, std::string& refused_name,
                                             const os::FileIdentity* opened) const {
  const WorkFile* work_file = Find(dos_path);
  if (work_file == nullptr) return {};
  std::string reason;
  // Tested first, since `created` may be set as well and would let incomplete output through.
  if (work_file->unwritten != 0) {
    reason =
        ReasonOf(work_file->unwritten) + "; the command's output did not fit and was taken away";
  } else if (!work_file->created) {
    reason = work_file->command_end.empty()
                 ? std::string("not created by this run")
                 : "no ordinary file of this user that the command created (" +
                       work_file->command_end + ")";
  } else if (opened != nullptr && (opened->device != work_file->created->device ||
                                   opened->inode != work_file->created->inode)) {
    // Inode numbers are unique only within a device: inode 12 on device 1 is not inode 12 on
    // device 2.
    reason = "not the file this run wrote: it was replaced meanwhile";
  }
  if (!reason.empty()) refused_name = work_file->shown_name;
  return reason;
}

void WorkFileRegistry::Add(WorkFile work_file) { files_.push_back(std::move(work_file)); }

const WorkFileRegistry::WorkFile* WorkFileRegistry::Find(std::string_view dos_path) const {
  for (const WorkFile& work_file : files_) {
    if (work_file.dos_path == dos_path) return &work_file;
  }
  return nullptr;
}

// The cast is sound because this object is not const. The pointer goes into `files_`, so an Add
// may invalidate it.
WorkFileRegistry::WorkFile* WorkFileRegistry::Find(std::string_view dos_path) {
  return const_cast<WorkFile*>(std::as_const(*this).Find(dos_path));
}

}  // namespace modscout
