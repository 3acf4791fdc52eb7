// An open host file and its byte operations. Every operation returns 0 or
// the host's errno of the failure (EISDIR, one of the special-file
// refusals made here, ELOOP for a symbolic link); interrupted calls are
// retried.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modscout::os {

// What an open or a removal reports when it found a special file where an
// ordinary file was wanted, one refusal for each kind: refusals made here,
// told apart from every errno of a failing call by their sign.
inline constexpr int kIsFifo = -ESPIPE;
inline constexpr int kIsSocket = -ENOTSOCK;
inline constexpr int kIsCharacterDevice = -ENODEV;
inline constexpr int kIsBlockDevice = -ENOTBLK;
inline constexpr int kNotAnOrdinaryFile = -EINVAL;  // any other kind
// Whether `error` is one of the refusals of a special file above.
bool IsSpecialFileRefusal(int error);
// Why an entry of `mode` is not taken where an ordinary file is wanted, or 0
// for an ordinary file: EISDIR for a directory, ELOOP for a symbolic link
// (seen only where none is followed), else the refusal of its kind.
int RefusalOfKind(uint32_t mode);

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
  uint32_t owner = 0;  // the owner's user id
  uint64_t links = 0;  // the number of hard links
  bool operator==(const FileIdentity&) const = default;
};

// The host's clock as file times tell it: nanoseconds since 1970.
int64_t ClockNanoseconds();

// Whether an identity's mode is that of an ordinary file (not a link, a
// directory or a special file).
bool IsOrdinaryFile(const FileIdentity& identity);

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

  // Opens a directory by its path, symbolic links in it followed.
  int Open(const std::string& host_path);
  // Opens the directory `name` inside `parent`; a symbolic link there is
  // refused (ELOOP), never followed.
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
struct DirectoryEntry {
  int directory = AT_FDCWD;
  std::string name;
  DirectoryHandle walked;  // keeps `directory` open when it was walked to
  // Whether `directory` has the sticky bit, when the caller knows: 1 or 0;
  // -1 to have it asked of the host.
  int sticky = -1;
};

// Whether the directory at the open descriptor has the sticky bit.
bool IsStickyDirectory(int directory);

// Whether the directory holding the entry has the sticky bit (see
// DirectoryEntry::sticky). An entry with no directory of its own names its
// entry by a path: its directory is then the path up to the last slash.
bool InStickyDirectory(const DirectoryEntry& entry);
// Removes the entry itself: a symbolic link goes, not what it names; a
// directory is not removed. 0, or the errno.
int RemoveEntry(const DirectoryEntry& entry);
// The user this process acts for (its effective user id).
uint32_t ThisUser();
// The identity of the entry itself (a symbolic link as itself): 0, or the
// errno.
int IdentifyEntry(const DirectoryEntry& entry, FileIdentity& identity);

// Whether a failed write found no room left: the disk full, the user's
// quota or the process's file-size limit reached.
bool LeavesNoRoom(int error);

// The process's file creation mask (umask), read without changing it.
unsigned CreationMask();

// How an open for writing treats the file.
struct WritingOptions {
  // The permissions a file made by the open gets, before the umask.
  unsigned create_mode = 0666;
  // An existing file is opened for reading as well (ReadAt), so that its
  // bytes can be looked at before any is changed; its access time is left
  // as it was where the host allows.
  bool readable = false;
  // The entry was an ordinary file when its directory was read: not looked
  // at before the open (see OpenForReading).
  bool listed_ordinary = false;
};

class File {
 public:
  File() = default;
  // Closes a file still open; a failure of that close goes unreported.
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The opens close a file open before, and never wait for another program.
  // A special file (a FIFO, socket or device) is refused before it is opened,
  // so that no open wakes its writer or its driver, and again when one was
  // put in its place meanwhile; nothing but an ordinary file is ever read.
  // Where the caller knows the entry was an ordinary file when its
  // directory was read (`listed_ordinary`), the look before is left out.
  // Opens an existing ordinary file for reading, symbolic links followed.
  // A directory is refused with EISDIR, a special file with the refusal of
  // its kind. With `listed_ordinary` (the entry was an ordinary file when its
  // directory was read) the look before the open is left out: a special file
  // put in its place since is then opened, never read, and refused all the
  // same, so that a run of many files makes one call fewer for each.
  int OpenForReading(const std::string& host_path, bool listed_ordinary = false);

  // Opens an ordinary file for writing with its old bytes kept. With
  // may_create, a missing file is made first (empty, ordinary permissions);
  // a file that exists all the same is opened like any other. `created`
  // tells whether this call made the file, also when a later check failed.
  // The entry itself is opened: a symbolic link there is refused (ELOOP),
  // not followed. A directory is refused with EISDIR, a special file with
  // the refusal of its kind (before it is opened). Nothing is written or cut
  // before these checks; the file's identity at the open tells the caller
  // what else it may want to refuse.
  // `expect_missing` says which to try first, making the file or opening
  // it: the result is the same.
  int OpenForWriting(const DirectoryEntry& entry, bool may_create, bool& created,
                     bool expect_missing = false, const WritingOptions& options = {});
  // Creates a new, empty ordinary file at `entry` and opens it for
  // writing; an entry of that name already there, a symbolic link included,
  // is left alone and refused with EEXIST.
  int CreateNew(const DirectoryEntry& entry);
  // The same for the entry a path names (its directories as the host finds them).
  int OpenForWriting(const std::string& host_path, bool may_create, bool& created,
                     bool expect_missing = false);

  bool is_open() const { return descriptor_ >= 0; }
  // An ordinary file, as against a device (which cannot be cut to length).
  bool is_regular() const { return regular_; }
  // The file's size when it was opened.
  int64_t size_at_open() const { return size_at_open_; }
  // The file's identity when it was opened (empty for a file it created
  // or found missing).
  const FileIdentity& identity_at_open() const { return identity_at_open_; }

  // Reads up to `size` bytes at the file position into `buffer`; `count` is
  // what came, 0 at the end of the file.
  int Read(char* buffer, size_t size, size_t& count);
  // Reads up to `size` bytes from `offset` on, the file position unchanged;
  // fewer only at the end of the file.
  int ReadAt(char* buffer, size_t size, int64_t offset, size_t& count);
  // One read of up to `size` bytes from `offset` on, the file position
  // unchanged; `count` is what came, 0 at the end of the file.
  int ReadOnceAt(char* buffer, size_t size, int64_t offset, size_t& count);
  // Takes away the read and write permissions that `allowed` does not hold;
  // every other bit stays. Nothing is changed when none is to go.
  int NarrowPermissions(unsigned allowed);
  // Writes `size` bytes with one host call; `written` may fall short of
  // `size` without an error when the disk takes fewer.
  int Write(const char* data, size_t size, size_t& written);
  // The same for `first` followed by `second`, in one host call.
  int Write(const char* first, size_t first_size, const char* second, size_t second_size,
            size_t& written);
  // Cuts the file to `length` bytes.
  int Truncate(int64_t length);
  // Puts the file position at the end of the file.
  int MoveToEnd();
  // Closes the file; it is closed afterwards even when an error is returned.
  int Close();

  // Opens the ordinary file at `entry` for reading, never what a symbolic
  // link there names (ELOOP); a directory or special file is refused as
  // by OpenForReading.
  int OpenEntryForReading(const DirectoryEntry& entry);
  // Makes `copy` a second descriptor of this open file, which keeps the file
  // (and so its device and inode) its own while either is open.
  int Duplicate(File& copy) const;

  // The file's size now.
  int Size(int64_t& size) const;
  // The open file's identity now; false when it cannot be told.
  bool Identify(FileIdentity& identity) const;

 private:
  File(int descriptor, bool regular, int64_t size_at_open, const FileIdentity& identity = {})
      : descriptor_(descriptor),
        regular_(regular),
        size_at_open_(size_at_open),
        identity_at_open_(identity) {}

  int descriptor_ = -1;
  bool regular_ = false;
  int64_t size_at_open_ = 0;
  FileIdentity identity_at_open_;
};

}  // namespace modscout::os
