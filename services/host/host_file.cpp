#include "services/host/host_file.h"

namespace modscout::host {

Failure HostFile::OpenForReading(const std::string& host_path) {
  return OpenInputError(file_.OpenForReading(host_path));
}

Failure HostFile::OpenForWriting(const EntryPlace& place, bool& created, bool expect_missing) {
  return OpenOutputError(file_.OpenForWriting(place, /*may_create=*/true, created, expect_missing));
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

Failure HostFile::Close() { return TransferError(file_.Close()); }

Failure HostFile::Size(int64_t& size) const { return SizeError(file_.Size(size)); }

}  // namespace modscout::host
