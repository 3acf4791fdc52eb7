// The host file a channel holds (os::File): its opens and byte operations,
// and the run-time error each failure is thrown as by the channel
// (ChannelFile::Failed), with the reason its note gives.
#include "services/files/channel_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dos/change_rules.h"
#include "gtest/gtest.h"
#include "os/file.h"
#include "services/errors/host_errors.h"
#include "services/errors/run_error.h"
#include "services/errors/where.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace modscout {
namespace {

using os::DirectoryEntry;

// The entry of a host path: the path itself, from the current directory.
DirectoryEntry PlaceFor(const std::string& path) {
  DirectoryEntry entry;
  entry.name = path;
  return entry;
}

// Opens the file at `path` for writing, made first when missing, under the
// rules of what the run may change, as an output channel does.
int OpenForWriting(os::File& file, const std::string& path, bool& created,
                   bool expect_missing = false, const os::WritingOptions& options = {}) {
  return dos::OpenForWritingIfAllowed(file, PlaceFor(path), created, expect_missing, options);
}

namespace fs = std::filesystem;

class ChannelFileTest : public testing::HostDirectoryTest {
 protected:
  // What a channel on the file `name` (relative to the scratch directory, or
  // an absolute path) throws for the errno `error` of a failed `operation`.
  RunError Thrown(Operation operation, int error, const std::string& name) const {
    ChannelFile channel;
    channel.host_path = name.starts_with('/') ? name : Host(name);
    channel.drive_root = root_.native();
    return channel.Failed(operation, error, Where::At(1, 2));
  }
  // Its error number; 0 when the call succeeded.
  int NumberOf(Operation operation, int error, const std::string& name = "FILE") const {
    return error == 0 ? 0 : Thrown(operation, error, name).number();
  }
  // The note it carries, naming the file and telling `reason` (the errno, or
  // a refusal of the program's own) in words.
  static std::string NoteOf(const std::string& name, int reason) {
    return name + ": " + ReasonOf(reason);
  }
};

size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(ChannelFileTest, FailedOpensGiveTheirErrorNumbers) {
  MakeFile("PLAIN", "x");
  fs::create_directory(Host("DIR"));
  struct Case {
    std::string path;
    bool for_writing;
    int error;
  };
  const std::vector<Case> cases = {
      {Host("MISSING"), false, 53},
      {Host("NODIR/X"), true, 53},  // the create reports the file
                                    // missing
      {Host("PLAIN/X"), false, 76},
      {Host("PLAIN/X"), true, 76},
      {Host("DIR"), false, 75},
      {Host("DIR"), true, 75},
  };
  const size_t descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << (c.for_writing ? " writing" : " reading"));
    os::File file;
    bool created = true;
    const int error =
        c.for_writing ? OpenForWriting(file, c.path, created) : file.OpenForReading(c.path);
    EXPECT_EQ(NumberOf(c.for_writing ? Operation::kOpenOutput : Operation::kOpenInput, error),
              c.error);
    EXPECT_FALSE(file.is_open());
    if (c.for_writing) {
      EXPECT_FALSE(created);
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a refused open leaves no descriptor behind";
}

// The file may appear between the caller's look and the open.
// Whichever is tried first, making the file or opening it, the result is
// the same.
TEST_F(ChannelFileTest, OpenForWritingCreatesOnlyAMissingFile) {
  for (const bool expect_missing : {false, true}) {
    SCOPED_TRACE(expect_missing ? "expecting a missing file" : "expecting a file");
    const std::string tag = expect_missing ? "1" : "0";
    os::File file;
    bool created = false;
    ASSERT_EQ(OpenForWriting(file, Host("NEW" + tag), created, expect_missing), 0);
    EXPECT_TRUE(created);
    EXPECT_TRUE(file.is_regular());
    EXPECT_EQ(file.size_at_open(), 0);

    MakeFile("OLD" + tag, "old bytes");
    ASSERT_EQ(OpenForWriting(file, Host("OLD" + tag), created, expect_missing), 0);
    EXPECT_FALSE(created);
    EXPECT_EQ(file.size_at_open(), 9);
    EXPECT_EQ(Contents("OLD" + tag), "old bytes") << "opened without cutting";

    // Nobody may write it: refused even where the host would let root write.
    MakeFile("LOCKED" + tag, "keep");
    ASSERT_EQ(::chmod(Host("LOCKED" + tag).c_str(), 0444), 0);
    EXPECT_EQ(NumberOf(Operation::kOpenOutput,
                       OpenForWriting(file, Host("LOCKED" + tag), created, expect_missing)),
              75);
    EXPECT_FALSE(created);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.OpenForReading(Host("LOCKED" + tag)), 0);

    MakeDirectory("DIR" + tag);
    EXPECT_EQ(NumberOf(Operation::kOpenOutput,
                       OpenForWriting(file, Host("DIR" + tag), created, expect_missing)),
              75);
    EXPECT_FALSE(created);
  }
}

TEST_F(ChannelFileTest, ByteOperationsMoveTheBytesAndReportTheirFailures) {
  MakeFile("DATA", "0123456789");
  os::File writer;
  bool created = false;
  ASSERT_EQ(OpenForWriting(writer, Host("DATA"), created), 0);
  size_t written = 0;
  EXPECT_EQ(writer.Write("abc", 3, written), 0);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(writer.Truncate(5), 0);
  int64_t size = -1;
  EXPECT_EQ(writer.Size(size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(Contents("DATA"), "abc34");
  char buffer[16];
  size_t count = 99;
  EXPECT_EQ(NumberOf(Operation::kTransfer, writer.Read(buffer, sizeof buffer, count)), 75)
      << "not open for reading";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_FALSE(writer.is_open());
  EXPECT_EQ(NumberOf(Operation::kSize, writer.Size(size)), 63) << "closed: no size to tell";

  os::File reader;
  ASSERT_EQ(reader.OpenForReading(Host("DATA")), 0);
  EXPECT_EQ(NumberOf(Operation::kTransfer, reader.Write("x", 1, written)), 75)
      << "not open for writing";
  EXPECT_EQ(written, 0u);
  ASSERT_EQ(reader.Read(buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "abc34");
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u) << "the end of the file";
}

// A UNIX socket bound at `path`, as a program leaves one in a directory;
// the descriptor, or -1.
int BindSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  path.copy(address.sun_path, path.size());
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor >= 0 &&
      ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Writing acts on the entry itself, reading follows a symbolic link, and
// both take ordinary files only. A FIFO (read by another program or not,
// held open by a writer or not), a socket or a device is refused with its
// kind, and before it is opened: no open waits for another program, wakes
// a FIFO's writer or runs a device's driver. The note tells the refusal, a
// link refused on purpose included.
TEST_F(ChannelFileTest, OnlyOrdinaryFilesAreOpened) {
  MakeDirectory("outside");
  MakeFile("outside/v.txt", "outside");
  fs::create_symlink(Host("outside/v.txt"), Host("LINK"));
  fs::create_symlink(Host("outside/new.txt"), Host("DANGLING"));
  fs::create_symlink("/dev/null", Host("NULLLINK"));
  for (const char* fifo : {"FIFO", "READ", "HELD"}) {
    ASSERT_EQ(::mkfifo(Host(fifo).c_str(), 0666), 0);
  }
  fs::create_symlink(Host("HELD"), Host("FIFOLINK"));
  // READ has a reader, so that an open for writing would not fail by
  // itself; HELD a writer that writes nothing, so that a read would wait.
  const int reader = ::open(Host("READ").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(Host("HELD").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const int socket = BindSocket(Host("SOCKET"));
  ASSERT_GE(socket, 0);
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  for (const char* fifo : {"FIFO", "READ", "HELD"}) {
    ASSERT_GE(::inotify_add_watch(events, Host(fifo).c_str(), IN_OPEN), 0);
  }
  struct Case {
    std::string name;  // in the scratch directory, or an absolute path
    bool for_writing;
    int error;
    int host_errno;  // what the open gives
    int reason;      // what the note tells
  };
  const std::vector<Case> cases = {
      {"LINK", true, 75, ELOOP, kOutputIsSymbolicLink},
      {"DANGLING", true, 75, ELOOP, kOutputIsSymbolicLink},
      {"FIFO", true, 75, os::kIsFifo, os::kIsFifo},
      {"READ", true, 75, os::kIsFifo, os::kIsFifo},
      {"SOCKET", true, 75, os::kIsSocket, os::kIsSocket},
      {"/dev/null", true, 75, os::kIsCharacterDevice, os::kIsCharacterDevice},
      {"FIFO", false, 75, os::kIsFifo, os::kIsFifo},
      {"HELD", false, 75, os::kIsFifo, os::kIsFifo},
      {"FIFOLINK", false, 75, os::kIsFifo, os::kIsFifo},
      {"SOCKET", false, 75, os::kIsSocket, os::kIsSocket},
      {"/dev/null", false, 75, os::kIsCharacterDevice, os::kIsCharacterDevice},
      {"NULLLINK", false, 75, os::kIsCharacterDevice, os::kIsCharacterDevice},
      {"LINK", false, 0, 0, 0},
  };
  const size_t descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << (c.for_writing ? " writing" : " reading"));
    const std::string path = c.name.starts_with('/') ? c.name : Host(c.name);
    const Operation operation = c.for_writing ? Operation::kOpenOutput : Operation::kOpenInput;
    os::File file;
    bool created = true;
    const int error =
        c.for_writing ? OpenForWriting(file, path, created) : file.OpenForReading(path);
    EXPECT_EQ(NumberOf(operation, error), c.error);
    EXPECT_EQ(error, c.host_errno);
    if (error != 0) {
      EXPECT_EQ(Thrown(operation, error, c.name).note(), NoteOf(c.name, c.reason));
    }
    EXPECT_EQ(file.is_open(), c.error == 0);
    if (c.for_writing) {
      EXPECT_FALSE(created);
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_EQ(::read(events, event, sizeof event), -1) << "a FIFO was opened";
  // The watch sees an open when there is one.
  const int opened = ::open(Host("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(opened, 0);
  ::close(opened);
  EXPECT_GT(::read(events, event, sizeof event), 0) << "the watch missed an open";
  for (const int descriptor : {events, socket, writer, reader}) ::close(descriptor);
  EXPECT_EQ(Contents("outside/v.txt"), "outside");
  EXPECT_FALSE(fs::exists(Host("outside/new.txt")));
}

// A FIFO put in the place of an ordinary file between the look before the
// open and the open itself is refused all the same: whatever the name
// stands for at each moment, an open gives an ordinary file or refuses a
// FIFO, and never leaves a read waiting on a writer that writes nothing.
TEST_F(ChannelFileTest, AFifoSwappedInDuringTheOpenIsRefused) {
  MakeFile("PLAIN", "plain");
  ASSERT_EQ(::mkfifo(Host("FIFO").c_str(), 0666), 0);
  const int writer = ::open(Host("FIFO").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  fs::create_symlink("PLAIN", Host("NAME"));
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    for (bool fifo = true; !stop; fifo = !fifo) {
      ::unlink(Host("NEXT").c_str());
      if (::symlink(fifo ? "FIFO" : "PLAIN", Host("NEXT").c_str()) != 0 ||
          ::rename(Host("NEXT").c_str(), Host("NAME").c_str()) != 0) {
        break;
      }
    }
  });
  int ordinary = 0;
  int refused = 0;
  int other = 0;
  for (int i = 0; i < 20000; ++i) {
    os::File file;
    const int error = file.OpenForReading(Host("NAME"));
    if (error == 0 && file.is_regular()) {
      ++ordinary;
    } else if (error == os::kIsFifo && NumberOf(Operation::kOpenInput, error) == 75) {
      ++refused;
    } else {
      ++other;
    }
  }
  stop = true;
  swapper.join();
  ::close(writer);
  EXPECT_EQ(other, 0);
  EXPECT_GT(ordinary, 0);
  EXPECT_GT(refused, 0);
}

// An entry that was an ordinary file when its directory was read is opened
// without a look first. Where a special file stands there now, it is
// refused with its kind all the same and nothing waits: a FIFO held by a
// writer, one with a reader, one with none, a socket.
TEST_F(ChannelFileTest, AnEntryListedAsOrdinaryThatIsSpecialNowIsRefusedWithItsKind) {
  MakeFile("PLAIN", "plain");
  for (const char* fifo : {"HELD", "READ", "ALONE"}) {
    ASSERT_EQ(::mkfifo(Host(fifo).c_str(), 0666), 0);
  }
  const int writer = ::open(Host("HELD").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const int reader = ::open(Host("READ").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int socket = BindSocket(Host("SOCKET"));
  ASSERT_GE(socket, 0);
  struct Case {
    const char* name;
    bool for_writing;
    int host_errno;
  };
  const Case cases[] = {
      {"PLAIN", false, 0},
      {"PLAIN", true, 0},
      {"HELD", false, os::kIsFifo},
      {"READ", true, os::kIsFifo},
      {"ALONE", true, os::kIsFifo},
      {"SOCKET", false, os::kIsSocket},
      {"SOCKET", true, os::kIsSocket},
  };
  const size_t descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << (c.for_writing ? " writing" : " reading"));
    const Operation operation = c.for_writing ? Operation::kOpenOutput : Operation::kOpenInput;
    os::File file;
    bool created = true;
    os::WritingOptions options;
    options.listed_ordinary = true;
    const int error = c.for_writing ? OpenForWriting(file, Host(c.name), created,
                                                     /*expect_missing=*/false, options)
                                    : file.OpenForReading(Host(c.name), /*listed_ordinary=*/true);
    EXPECT_EQ(NumberOf(operation, error), c.host_errno == 0 ? 0 : 75);
    EXPECT_EQ(error, c.host_errno);
    EXPECT_EQ(file.is_open(), c.host_errno == 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  for (const int descriptor : {writer, reader, socket}) ::close(descriptor);
}

// An existing file is written only through its one name, and in a sticky
// directory only when it is the user's own: otherwise it is refused like a
// symbolic link, before a byte of it changes, and the note tells why.
// Reading it stays allowed.
TEST_F(ChannelFileTest, AFileWithOtherNamesOrAnotherUsersInAStickyDirectoryIsNeverWritten) {
  MakeDirectory("outside");
  MakeFile("outside/important", "keep");
  ASSERT_EQ(::link(Host("outside/important").c_str(), Host("REPORTS.TXT").c_str()), 0);
  MakeDirectory("sticky");
  ASSERT_EQ(::chmod(Host("sticky").c_str(), 01777), 0);
  MakeDirectory("shared");
  ASSERT_EQ(::chmod(Host("shared").c_str(), 0777), 0);
  for (const char* name : {"sticky/HERS.TXT", "sticky/MINE.TXT", "shared/HERS.TXT"}) {
    MakeFile(name, "keep");
    ASSERT_EQ(::chmod(Host(name).c_str(), 0666), 0);
  }
  const bool other_owner = ::chown(Host("sticky/HERS.TXT").c_str(), 12345, 12345) == 0 &&
                           ::chown(Host("shared/HERS.TXT").c_str(), 12345, 12345) == 0;
  struct Case {
    std::string name;
    int error;
    int reason;
  };
  std::vector<Case> cases = {
      {"REPORTS.TXT", 75, kOutputHasOtherLinks},
      {"outside/important", 75, kOutputHasOtherLinks},
      {"sticky/MINE.TXT", 0, 0},
  };
  if (other_owner) {
    cases.push_back({"sticky/HERS.TXT", 75, kOutputOfOtherUser});
    cases.push_back({"shared/HERS.TXT", 0, 0});  // an ordinary shared directory
  }
  for (const Case& c : cases) {
    for (const bool by_place : {false, true}) {
      for (const bool expect_missing : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.name << (by_place ? " by place" : " by path")
                                          << (expect_missing ? " expecting it missing" : ""));
        os::File file;
        bool created = true;
        DirectoryEntry entry;
        const fs::path path = Host(c.name);
        ASSERT_EQ(entry.walked.Open(path.parent_path().string()), 0);
        entry.directory = entry.walked.descriptor();
        entry.name = path.filename().string();
        const int error = by_place
                              ? dos::OpenForWritingIfAllowed(file, entry, created, expect_missing)
                              : OpenForWriting(file, path.string(), created, expect_missing);
        EXPECT_EQ(NumberOf(Operation::kOpenOutput, error), c.error);
        EXPECT_FALSE(created);
        EXPECT_EQ(file.is_open(), c.error == 0);
        if (c.error != 0) {
          EXPECT_EQ(error, c.reason);
          EXPECT_EQ(Thrown(Operation::kOpenOutput, error, c.name).note(), NoteOf(c.name, c.reason));
        }
        EXPECT_EQ(Contents(c.name), "keep");
        EXPECT_EQ(file.OpenForReading(path.string()), 0);
      }
    }
  }
  if (!other_owner) GTEST_SKIP() << "files of another user need the right to give files away";
}

// A write past what the disk takes: the bytes that fit are written, the
// next write reports the disk full.
TEST_F(ChannelFileTest, AWritePastTheRoomLeftReportsDiskFull) {
  const std::string path = Host("DATA");
  const std::string result = modscout::testing::InChildWithFileSizeLimit(3, [&] {
    os::File file;
    bool created = false;
    if (OpenForWriting(file, path, created) != 0) return std::string("open");
    size_t first = 0;
    size_t second = 99;
    const int first_error = NumberOf(Operation::kTransfer, file.Write("abcde", 5, first));
    const int second_error = NumberOf(Operation::kTransfer, file.Write("de", 2, second));
    return std::to_string(first_error) + " " + std::to_string(first) + " " +
           std::to_string(second_error) + " " + std::to_string(second);
  });
  EXPECT_EQ(result, "0 3 61 0");
  EXPECT_EQ(Contents("DATA"), "abc");
}

TEST_F(ChannelFileTest, OwnershipOfTheDescriptorMovesAndEndsWithTheObject) {
  MakeFile("OWNED", "x");
  const size_t descriptors = OpenDescriptorCount();
  {
    os::File first;
    ASSERT_EQ(first.OpenForReading(Host("OWNED")), 0);
    os::File second = std::move(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_TRUE(second.is_open());
    os::File third;
    ASSERT_EQ(third.OpenForReading(Host("OWNED")), 0);
    third = std::move(second);  // closes the file third held
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 1);
    ASSERT_EQ(third.OpenForReading(Host("OWNED")), 0);  // closes the one before
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 1);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// A host path is shown below the drive's root, with or without a slash at
// the root's end, and whole when it lies elsewhere: as the root joined
// with a slash and cut from the path's front.
TEST(ShownPath, IsThePathBelowTheRootElseThePathWhole) {
  const auto reference = [](std::string root, const std::string& host_path) {
    if (!root.ends_with('/')) root += '/';
    return host_path.starts_with(root) ? host_path.substr(root.size()) : host_path;
  };
  const char* const roots[] = {"", "/", "/a", "/a/", "/a/b", "/a/b/", "a", "/a//"};
  const char* const paths[] = {"",      "/",    "/a",    "/a/",    "/a/X.TXT",
                               "/ab/X", "/a/b", "/a/b/", "/a/b/X", "/a/bc/X",
                               "a/X",   "a",    "X.TXT", "/a//X",  "//a/X"};
  for (const char* root : roots) {
    for (const char* path : paths) {
      EXPECT_EQ(ShownPath(root, path), reference(root, path)) << root << " " << path;
      EXPECT_EQ(ShownPathView(root, path), reference(root, path)) << root << " " << path;
    }
  }
}

}  // namespace
}  // namespace modscout
