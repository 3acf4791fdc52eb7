/*
 * Passes each call to the owned os::File and its error to the mapper for that operation, which
 * also notes it for LastHostError.
 */
#include "services/host_file.h"

namespace modscout::host {
namespace {

// Success must bypass the mapper: OpenInputError(0) would fall to its default, 53, and note 0 as
// the latest failure. An earlier noted failure thus outlives later successes.
int Mapped(int host_error, int (*map)(int)) { return host_error == 0 ? 0 : map(host_error); }

}  // namespace

int HostFile::OpenForReading(const std::string& host_path, bool ordinary_only) {
  return Mapped(file_.OpenForReading(host_path, ordinary_only), OpenInputError);
}

int HostFile::OpenForWriting(const EntryPlace& place, bool may_create, bool& created,
                             bool expect_missing) {
  // A symbolic link refused here (ELOOP) gives 75, while the same errno from OpenForReading gives
  // 53.
  return Mapped(file_.OpenForWriting(place, may_create, created, expect_missing), OpenOutputError);
}

int HostFile::CreateNew(const EntryPlace& place) {
  return Mapped(file_.CreateNew(place), OpenOutputError);
}

int HostFile::OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                             bool expect_missing) {
  return Mapped(file_.OpenForWriting(host_path, may_create, created, expect_missing),
                OpenOutputError);
}

int HostFile::Read(char* buffer, size_t size, size_t& count) {
  return Mapped(file_.Read(buffer, size, count), TransferError);
}

int HostFile::Write(const char* data, size_t size, size_t& written) {
  return Mapped(file_.Write(data, size, written), TransferError);
}

int HostFile::CutTo(int64_t length) { return Mapped(file_.CutTo(length), TransferError); }

int HostFile::MoveToEnd() { return Mapped(file_.MoveToEnd(), TransferError); }

int HostFile::Close() { return Mapped(file_.Close(), TransferError); }

// Any failure gives 63, even EIO, which the other mappers report as 57.
int HostFile::Size(int64_t& size) const { return Mapped(file_.Size(size), SizeError); }

}  // namespace modscout::host
