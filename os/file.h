// An open host file and its byte operations. Every operation returns 0 or
// the run-time error number that the host's failure stands for; interrupted
// calls are retried.
#pragma once

#include <fcntl.h>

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

// An open directory, reached to act on its entries by name.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&& other) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // Opens a directory by its path, symbolic links in it followed: 0, or 76
  // when it is missing or no directory, 75 when access is refused.
  int Open(const std::string& host_path);
  // Opens the directory `name` inside `parent`; a symbolic link there is
  // refused (75), never followed. 76 missing or no directory.
  int OpenIn(int parent, const std::string& name);

  bool is_open() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

// A directory entry to be changed: the directory that holds it and the
// entry's name there. Acting on it never follows a symbolic link in the
// name. `directory` AT_FDCWD makes `name` a path of its own, whose
// directories are then taken as the host finds them.
struct EntryPlace {
  int directory = AT_FDCWD;
  std::string name;
  DirectoryHandle walked;  // keeps `directory` open when it was walked to
};

// Removes the entry itself: a symbolic link goes, not what it names. A
// directory is not removed. False when it cannot be.
bool RemoveEntry(const EntryPlace& place);

class HostFile {
 public:
  HostFile() = default;
  // Closes a file still open; a failure of that close goes unreported.
  ~HostFile();
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // The opens close a file open before, and never wait for another program
  // (a FIFO without a writer, a device). Opens an existing file for reading:
  // an ordinary file, or a FIFO, which is then read as a stream. 76 a
  // component of the path is no directory, 75 access refused, a directory,
  // a device or other special file (with `ordinary_only`, a FIFO too), 70 a
  // lock held by another program, 53 any other failure (a missing file, no
  // free handle), or a disk condition (70 write-protected, 71 not ready, 72
  // unknown medium, 57 other).
  int OpenForReading(const std::string& host_path, bool ordinary_only = false);

  // Opens an ordinary file for writing with its old bytes kept. With
  // may_create, a missing file is made first (empty, ordinary permissions);
  // a file that exists all the same is opened like any other. `created`
  // tells whether this call made the file, also when a later check failed.
  // The entry itself is opened: a symbolic link there is refused, not
  // followed. 76 a component of the path is no directory, 53 the file (or a
  // directory of the path) is missing, 75 access refused, a symbolic link, a
  // directory, a FIFO, device or other special file, or an existing file
  // nobody may write (even where the host would let the super-user write),
  // 70 the file is a running program or locked by another, 67 any other
  // failure (no room for an entry, no free handle), or a disk condition as
  // for reading. `expect_missing` says which to try first, making the file
  // or opening it: the result is the same.
  int OpenForWriting(const EntryPlace& place, bool may_create, bool& created,
                     bool expect_missing = false);
  // The same for the entry a path names (its directories as the host finds them).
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
  // Puts the file position at the end of the file.
  int MoveToEnd();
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
