#include "services/errors/host_errors.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "os/file.h"

namespace modscout {
namespace {

struct Case {
  Operation operation;
  const char* name;
  int error;
  int number;
};

// Each operation's own reading of the host's failures, and the conditions
// of the disk, which read the same whatever failed.
TEST(HostErrorsTest, EachOperationMapsTheHostsFailures) {
  const std::vector<Case> cases = {
      {Operation::kOpenInput, "open input", ENOENT, 53},
      {Operation::kOpenInput, "open input", EMFILE, 53},
      {Operation::kOpenInput, "open input", ENOTDIR, 76},
      {Operation::kOpenInput, "open input", EACCES, 75},
      {Operation::kOpenInput, "open input", EISDIR, 75},
      {Operation::kOpenInput, "open input", ENXIO, 75},
      {Operation::kOpenInput, "open input", EWOULDBLOCK, 70},
      {Operation::kOpenOutput, "open output", ENOENT, 53},
      {Operation::kOpenOutput, "open output", ENOTDIR, 76},
      {Operation::kOpenOutput, "open output", ELOOP, 75},
      {Operation::kOpenOutput, "open output", dos::kHasOtherLinks, 75},
      {Operation::kOpenOutput, "open output", dos::kOtherUsersFile, 75},
      {Operation::kOpenOutput, "open output", ETXTBSY, 70},
      {Operation::kOpenOutput, "open output", ENOSPC, 67},
      {Operation::kOpenOutput, "open output", EMFILE, 67},
      {Operation::kTransfer, "transfer", ENOSPC, 61},
      {Operation::kTransfer, "transfer", EDQUOT, 61},
      {Operation::kTransfer, "transfer", EFBIG, 61},
      {Operation::kTransfer, "transfer", EBADF, 75},
      {Operation::kTransfer, "transfer", EPIPE, 57},
      {Operation::kDirectory, "directory", ELOOP, 75},
      {Operation::kDirectory, "directory", EACCES, 75},
      {Operation::kDirectory, "directory", ENOENT, 76},
      {Operation::kDirectory, "directory", ENOTDIR, 76},
      {Operation::kSize, "size", EIO, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " errno " << c.error);
    EXPECT_EQ(ErrorNumberOf(c.operation, c.error), c.number);
  }
  // A FIFO, socket or device is refused like a directory, to read or write.
  for (int refusal : {os::kIsFifo, os::kIsSocket, os::kIsCharacterDevice, os::kIsBlockDevice,
                      os::kNotAnOrdinaryFile}) {
    SCOPED_TRACE(::testing::Message() << "refusal " << refusal);
    for (Operation operation :
         {Operation::kOpenInput, Operation::kOpenOutput, Operation::kRemove}) {
      EXPECT_EQ(ErrorNumberOf(operation, refusal), 75);
    }
  }
  for (Operation operation : {Operation::kOpenInput, Operation::kOpenOutput, Operation::kTransfer,
                              Operation::kDirectory}) {
    SCOPED_TRACE(::testing::Message() << "operation " << static_cast<int>(operation));
    EXPECT_EQ(ErrorNumberOf(operation, EROFS), 70);
    EXPECT_EQ(ErrorNumberOf(operation, ENOMEDIUM), 71);
    EXPECT_EQ(ErrorNumberOf(operation, EMEDIUMTYPE), 72);
    EXPECT_EQ(ErrorNumberOf(operation, EIO), 57);
  }
}

// Each error carries its number, the call it was raised at, and a note
// naming the file as the user knows it and the reason: the errno's, or the
// refusal's the host layer made itself, never that of the errno a refusal
// borrows its value from.
TEST(HostErrorsTest, EachErrorCarriesTheFileAndTheReasonForTheUser) {
  const struct {
    Operation operation;
    int error;
    int number;
    std::string note;
  } cases[] = {
      {Operation::kOpenInput, ENOENT, 53, std::string("A.PRG: ") + std::strerror(ENOENT)},
      {Operation::kOpenInput, os::kIsFifo, 75, "A.PRG: is a FIFO, not a regular file"},
      {Operation::kTransfer, EFBIG, 61, std::string("A.PRG: ") + std::strerror(EFBIG)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const RunError error = HostError(c.operation, c.error, "A.PRG", Where::At(3, 0x0042));
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.note(), c.note);
    EXPECT_TRUE(error.where().has_address());
    EXPECT_EQ(error.where().segment(), 3);
    EXPECT_EQ(error.where().offset(), 0x0042);
  }
}

// A symbolic link refused on purpose is noted as that refusal, not as the
// system's "Too many levels of symbolic links"; where a link was followed
// (reading), ELOOP is a loop of links and stays the system's.
TEST(HostErrorsTest, ARefusedLinkIsNotedAsTheRefusal) {
  const struct {
    Operation operation;
    int error;
    int noted;
  } cases[] = {
      {Operation::kOpenOutput, ELOOP, kOutputIsSymbolicLink},
      {Operation::kDirectory, ELOOP, kDirectoryIsSymbolicLink},
      {Operation::kOpenOutput, dos::kHasOtherLinks, kOutputHasOtherLinks},
      {Operation::kOpenOutput, dos::kOtherUsersFile, kOutputOfOtherUser},
      {Operation::kOpenInput, ELOOP, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "errno " << c.error);
    EXPECT_EQ(HostError(c.operation, c.error, "OUT.TXT", Where()).note(),
              "OUT.TXT: " + ReasonOf(c.noted));
  }
}

// A refused file is told in the program's words, never as the errno the
// refusal borrows ("Invalid argument", "Illegal seek"); a plain failure in
// the system's.
TEST(HostErrorsTest, ARefusedFileSaysWhyItIsNotOpened) {
  const struct {
    int reason;
    std::string words;
  } cases[] = {
      {kOutputIsSymbolicLink, "is a symbolic link; modscout does not write through links"},
      {kDirectoryIsSymbolicLink,
       "a directory on its way is a symbolic link; modscout does not write through links"},
      {kOutputHasOtherLinks, "has other hard links; modscout does not write through links"},
      {kOutputOfOtherUser,
       "belongs to another user in a directory with the sticky bit; modscout does not write "
       "into other users' files"},
      {os::kIsFifo, "is a FIFO, not a regular file"},
      {os::kIsSocket, "is a socket, not a regular file"},
      {os::kIsCharacterDevice, "is a character device, not a regular file"},
      {os::kIsBlockDevice, "is a block device, not a regular file"},
      {os::kNotAnOrdinaryFile, "is not a regular file"},
      {ENOSPC, std::strerror(ENOSPC)},
      {ENXIO, std::strerror(ENXIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(ReasonOf(c.reason), c.words);
  }
}

}  // namespace
}  // namespace modscout
