#include "dos/change_rules.h"

namespace modscout::dos {

int RefusalToWrite(const os::FileIdentity& file, const os::DirectoryEntry& entry) {
  if (file.links > 1) return kHasOtherLinks;
  if (int refusal = RefusalToRemove(file, entry)) return refusal;
  // A file that nobody may write is what a read-only file is here.
  constexpr uint32_t kWriteBits = 0222;
  if ((file.mode & kWriteBits) == 0) return EACCES;
  return 0;
}

int RefusalToRemove(const os::FileIdentity& file, const os::DirectoryEntry& entry) {
  if (entry.sticky == 0) return 0;  // known not to be sticky: no user asked
  if (file.owner != os::ThisUser() && os::InStickyDirectory(entry)) return kOtherUsersFile;
  return 0;
}

int OpenForWritingIfAllowed(os::File& file, const os::DirectoryEntry& entry, bool& created,
                            bool expect_missing, const os::WritingOptions& options) {
  if (int error =
          file.OpenForWriting(entry, /*may_create=*/true, created, expect_missing, options)) {
    return error;
  }
  if (created) return 0;
  const int refusal = RefusalToWrite(file.identity_at_open(), entry);
  if (refusal != 0) file.Close();
  return refusal;
}

int RemoveEntryIfAllowed(const os::DirectoryEntry& entry) {
  // The owner matters only in a directory with the sticky bit: elsewhere
  // the entry is not looked at first.
  if (os::InStickyDirectory(entry)) {
    os::FileIdentity identity;
    if (os::IdentifyEntry(entry, identity) == 0) {
      if (int refusal = RefusalToRemove(identity, entry)) return refusal;
    }
  }
  return os::RemoveEntry(entry);
}

}  // namespace modscout::dos
