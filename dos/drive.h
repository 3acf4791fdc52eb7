// A host directory seen as DOS drive C: (the program's is the directory it
// was started in). Every host entry is visible under an 8.3 name: its own
// name in capitals when that is a valid 8.3 name, otherwise a deterministic
// BASE~N.EXT alias.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/file_system.h"
#include "dos/names.h"
#include "os/file.h"

namespace modscout::dos {

struct DosEntry {
  std::string dos_name;   // "AB.PRG"
  std::string host_name;  // the host directory entry it stands for
  bool is_directory = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // last change, seconds since the epoch
  // The host file it stands for: two names of one file share both.
  uint64_t device = 0;
  uint64_t inode = 0;
};

enum class Found { kFile, kDirectory, kMissing, kPathMissing };

struct HostLocation {
  Found found = Found::kMissing;
  // The host path: of the entry when found, of the file to create when
  // kMissing (the DOS leaf name in capitals, in the existing parent).
  std::string host_path;
};

// What a name is looked up for. A file is changed (written, emptied or
// removed) only through a name of its own: for kChange a leaf that is only
// the generated alias of a host file with another name is kMissing, with the
// host path of the 8.3 name itself, so that the program makes a file of that
// name instead. A host name that is the DOS name in another case (a.txt for
// A.TXT) is the file's own.
enum class Use { kRead, kChange };

class Drive {
 public:
  // The drive on `host_root`, seen through `host` (the host's own file
  // system when none is given; one given must outlive the drive).
  explicit Drive(std::string host_root, FileSystem* host = nullptr);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // Finds a path on the host. kPathMissing when a directory of the path is
  // missing or is not a directory.
  HostLocation Locate(const DosPath& path, Use use = Use::kRead);
  // The same from the names already known, without asking the host about the
  // leaf itself: a known leaf is kFile here, whatever it is now. For callers
  // whose next host call finds out anyway (an open, a removal).
  HostLocation LocateByName(const DosPath& path, Use use = Use::kRead);
  // The same with the host path written into `host_path`, whose storage is
  // reused (left empty for kPathMissing). `listed_ordinary`, when given,
  // tells whether the leaf was an ordinary file when its directory was read
  // (a hint only: the entry may have changed since).
  Found LocateByName(const DosPath& path, std::string& host_path, Use use = Use::kRead,
                     bool* listed_ordinary = nullptr);

  // Calls `visit` for each entry of a directory whose 8.3 fields `pattern`
  // matches (11 bytes, the base blank-filled to 8 and the extension to 3,
  // '?' for any byte), in ascending DOS-name order ("." and ".." and hidden
  // host names not included), each looked up on the host as it comes, the
  // others not at all; nothing when the directory is missing. `visit` may
  // note removals and creations; names created meanwhile are not visited.
  using EntryVisitor = std::function<void(const DosEntry& entry)>;
  void ForEachMatchingEntry(const DosPath& directory, std::string_view pattern,
                            const EntryVisitor& visit);
  // The same for a visit that changes nothing on the drive (a listing): the
  // entries are looked up on the host a window at a time, ahead of their
  // turn and many at once, and visited in the same order.
  void ListMatchingEntries(const DosPath& directory, std::string_view pattern,
                           const EntryVisitor& visit);

  // Keeps the name mapping current after the program itself created or
  // removed a file (no rescan of the directory). A file created under a name
  // that was only another host file's alias takes the name, and that file
  // gets the first alias of its own that no name holds.
  void NoteCreated(const DosPath& path);
  void NoteRemoved(const DosPath& path);

  // The directory entry to change, from the host path that Locate or
  // LocateByName gave: its directory walked down to from the start
  // directory with no symbolic link followed. 0, or the errno of the walk:
  // ELOOP when a directory of the path is a symbolic link, EACCES for a
  // path outside the drive or the drive's root itself.
  int EntryOf(const std::string& host_path, os::DirectoryEntry& entry);

  // What a host path of the drive names now, symbolic links followed; none
  // when missing.
  std::optional<HostStatus> StatusOf(const std::string& host_path);

  // Free space of the host file system, in bytes.
  uint64_t FreeBytes();

  const std::string& host_root() const { return host_root_; }

 private:
  template <typename KeyFilter>
  void Walk(const DosPath& directory, const KeyFilter& wanted, const EntryVisitor& visit);
  template <typename KeyFilter>
  void WalkLookingAhead(const DosPath& directory, const KeyFilter& wanted,
                        const EntryVisitor& visit);

  struct Impl;
  std::string host_root_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace modscout::dos
