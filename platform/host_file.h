// An open host file and its byte operations. Every operation returns 0 or
// the run-time error number that the host's failure stands for; interrupted
// calls are retried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modscout::platform {

// The host's errno of the latest failure of a HostFile operation on this
// thread (EISDIR or EACCES for the refusals the program makes itself).
int LastHostError();

// Writes every byte to an open descriptor, retrying interrupted calls; a
// refused write drops the rest.
void WriteEveryByte(int descriptor, std::string_view bytes);

// What tells one state of a file from another: the same entry, unchanged
// since (any write or change of attributes moves the change time).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names now; false when it cannot be told.
bool IdentifyPath(const std::string& host_path, FileIdentity& identity);

class HostFile {
 public:
  HostFile() = default;
  // Closes a file still open; a failure of that close goes unreported.
  ~HostFile();
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // The opens close a file open before. Opens an existing file for reading.
  // 76 a component of the path is no directory, 75 access refused or a
  // directory, 53 any other failure (a missing file, no free handle), or a disk
  // condition (70 write-protected, 71 not ready, 72 unknown medium, 57 other).
  // `without_waiting`: a FIFO or device that would make the open wait for
  // another program opens at once instead (and is no ordinary file).
  int OpenForReading(const std::string& host_path, bool without_waiting = false);

  // Opens a file for writing with its old bytes kept. With may_create, a
  // missing file is made first (empty, ordinary permissions); a file that
  // exists all the same is opened like any other. `created` tells whether
  // this call made the file, also when a later check failed. 76 a component
  // of the path is no directory, 53 the file (or a directory of the path)
  // is missing, 75 access refused, a
  // directory, or an existing file nobody may write (even where the host
  // would let the super-user write), 70 the file is a running program, 67
  // any other failure (no room for an entry, no free handle), or a disk
  // condition as for reading. `expect_missing` says which to try first,
  // making the file or opening it: the result is the same.
  int OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                     bool expect_missing = false);

  bool is_open() const { return descriptor_ >= 0; }
  // An ordinary file, as against a device (which cannot be cut to length).
  bool is_regular() const { return regular_; }
  // The file's size when it was opened.
  int64_t size_at_open() const { return size_at_open_; }

  // The byte operations below return 0, or on failure: 61 the disk is full,
  // 75 the host refuses (no access, a file not open for it), 57 any other
  // failure, or a disk condition as for the opens.

  // Reads up to `size` bytes at the file position into `buffer`; `count` is
  // what came, 0 at the end of the file.
  int Read(char* buffer, size_t size, size_t& count);
  // Writes `size` bytes with one host call; `written` may fall short of
  // `size` without an error when the disk takes fewer.
  int Write(const char* data, size_t size, size_t& written);
  // Cuts the file to `length` bytes.
  int CutTo(int64_t length);
  // Closes the file; it is closed afterwards even when an error is returned.
  int Close();

  // The file's size now: 0, or 63 when the host refuses to tell.
  int Size(int64_t& size) const;
  // The open file's identity now; false when it cannot be told.
  bool Identify(FileIdentity& identity) const;

 private:
  HostFile(int descriptor, bool regular, int64_t size_at_open)
      : descriptor_(descriptor), regular_(regular), size_at_open_(size_at_open) {}

  int descriptor_ = -1;
  bool regular_ = false;
  int64_t size_at_open_ = 0;
};

}  // namespace modscout::platform
