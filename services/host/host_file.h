// An open host file as the channels use it: the host layer's file, whose
// failures come back as the run-time errors they stand for, each with the
// host's errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/file.h"
#include "services/host/host_errors.h"

namespace modscout::host {

using os::EntryPlace;
using os::FileIdentity;
using os::WritingOptions;

class HostFile {
 public:
  // Each call returns its Failure: none, or the error number and errno.

  // Opens an existing ordinary file for reading (see os::File): 76 a
  // component of the path is no directory, 75 access refused, a directory,
  // a FIFO, socket or device (never opened), 70 a lock held by another
  // program, 53 any other failure (a missing file, no free handle), or a
  // disk condition (70 write-protected, 71 not ready, 72 unknown medium, 57
  // other). `listed_ordinary`: see os::File.
  Failure OpenForReading(const std::string& host_path, bool listed_ordinary = false);

  // Opens an ordinary file for writing with its old bytes kept, made first
  // when missing (see os::File): 76 a component of the path is no
  // directory, 53 a directory of the path is missing, 75 access refused, a symbolic
  // link, a directory, a FIFO, socket or device (never opened), or an existing
  // file nobody may write, 70 the file is a running program or locked by
  // another, 67 any other failure (no room for an entry, no free handle),
  // or a disk condition as for reading.
  Failure OpenForWriting(const EntryPlace& place, bool& created, bool expect_missing = false,
                         const WritingOptions& options = {});

  // Creates a new file (see os::File::CreateNew): 75 when an entry of that
  // name is there, the other failures as for OpenForWriting.
  Failure CreateNew(const EntryPlace& place);

  bool is_open() const { return file_.is_open(); }
  bool is_regular() const { return file_.is_regular(); }
  int64_t size_at_open() const { return file_.size_at_open(); }
  const FileIdentity& identity_at_open() const { return file_.identity_at_open(); }

  // The byte operations below return 0, or on failure: 61 the disk is full,
  // 75 the host refuses (no access, a file not open for it), 57 any other
  // failure, or a disk condition as for the opens.
  Failure Read(char* buffer, size_t size, size_t& count);
  Failure Write(const char* data, size_t size, size_t& written);
  Failure CutTo(int64_t length);
  Failure ReadAt(char* buffer, size_t size, int64_t offset, size_t& count);
  Failure NarrowPermissions(unsigned allowed);
  // Closed afterwards even when a failure is returned.
  Failure Close();

  // The file's size now; 63 when the host refuses to tell.
  Failure Size(int64_t& size) const;
  // The open file's identity now; false when it cannot be told.
  bool Identify(FileIdentity& identity) const { return file_.Identify(identity); }
  // A second descriptor of the open file (see os::File::Duplicate): the errno.
  int Duplicate(os::File& copy) const { return file_.Duplicate(copy); }

 private:
  os::File file_;
};

}  // namespace modscout::host
