/*
 * Forwards each call to the owned os::File and maps its error by the kind of operation, so one
 * host condition can read differently: no room is 67 when opening for writing but 61 when writing.
 * Counts and flags are filled by os::File through the references.
 */
#include "services/host/host_file.h"

namespace modscout::host {

Failure HostFile::OpenForReading(const std::string& host_path, bool listed_ordinary) {
  return OpenInputError(file_.OpenForReading(host_path, listed_ordinary));
}

Failure HostFile::OpenForWriting(const EntryPlace& place, bool& created, bool expect_missing,
                                 const WritingOptions& options) {
  // A missing file may always be made here; `created` tells the caller whether that happened.
  return OpenOutputError(
      file_.OpenForWriting(place, /*may_create=*/true, created, expect_missing, options));
}

Failure HostFile::CreateNew(const EntryPlace& place) {
  return OpenOutputError(file_.CreateNew(place));
}

Failure HostFile::Read(char* buffer, size_t size, size_t& count) {
  return TransferError(file_.Read(buffer, size, count));
}

Failure HostFile::Write(const char* data, size_t size, size_t& written) {
  return TransferError(file_.Write(data, size, written));
}

Failure HostFile::CutTo(int64_t length) { return TransferError(file_.CutTo(length)); }

Failure HostFile::ReadAt(char* buffer, size_t size, int64_t offset, size_t& count) {
  return TransferError(file_.ReadAt(buffer, size, offset, count));
}

Failure HostFile::NarrowPermissions(unsigned allowed) {
  // Counts as a transfer, as the file is already open.
  return TransferError(file_.NarrowPermissions(allowed));
}

Failure HostFile::Close() { return TransferError(file_.Close()); }

Failure HostFile::Size(int64_t& size) const { return SizeError(file_.Size(size)); }

}  // namespace modscout::host
