#include "services/errors/host_errors.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "os/file.h"

namespace modscout::host {
namespace {

using Map = Failure (*)(int);

struct Case {
  Map map;
  const char* operation;
  int error;
  int number;
};

// Each operation's own reading of the host's failures, and the conditions
// of the disk, which read the same whatever failed.
TEST(HostErrorsTest, EachOperationMapsTheHostsFailures) {
  const std::vector<Case> cases = {
      {OpenInputError, "open input", ENOENT, 53},
      {OpenInputError, "open input", EMFILE, 53},
      {OpenInputError, "open input", ENOTDIR, 76},
      {OpenInputError, "open input", EACCES, 75},
      {OpenInputError, "open input", EISDIR, 75},
      {OpenInputError, "open input", ENXIO, 75},
      {OpenInputError, "open input", EWOULDBLOCK, 70},
      {OpenOutputError, "open output", ENOENT, 53},
      {OpenOutputError, "open output", ENOTDIR, 76},
      {OpenOutputError, "open output", ELOOP, 75},
      {OpenOutputError, "open output", os::kHasOtherLinks, 75},
      {OpenOutputError, "open output", os::kOtherUsersFile, 75},
      {OpenOutputError, "open output", ETXTBSY, 70},
      {OpenOutputError, "open output", ENOSPC, 67},
      {OpenOutputError, "open output", EMFILE, 67},
      {TransferError, "transfer", ENOSPC, 61},
      {TransferError, "transfer", EDQUOT, 61},
      {TransferError, "transfer", EFBIG, 61},
      {TransferError, "transfer", EBADF, 75},
      {TransferError, "transfer", EPIPE, 57},
      {DirectoryError, "directory", ELOOP, 75},
      {DirectoryError, "directory", EACCES, 75},
      {DirectoryError, "directory", ENOENT, 76},
      {DirectoryError, "directory", ENOTDIR, 76},
      {SizeError, "size", EIO, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.operation << " errno " << c.error);
    EXPECT_EQ(c.map(c.error).number, c.number);
    EXPECT_TRUE(c.map(c.error));
  }
  // A FIFO, socket or device is refused like a directory, to read or write.
  for (int refusal : {os::kIsFifo, os::kIsSocket, os::kIsCharacterDevice, os::kIsBlockDevice,
                      os::kNotAnOrdinaryFile}) {
    SCOPED_TRACE(::testing::Message() << "refusal " << refusal);
    EXPECT_EQ(OpenInputError(refusal).number, 75);
    EXPECT_EQ(OpenOutputError(refusal).number, 75);
    EXPECT_EQ(RemoveError(refusal).number, 75);
  }
  for (Map map :
       {OpenInputError, OpenOutputError, TransferError, DirectoryError, RemoveError, SizeError}) {
    EXPECT_FALSE(map(0)) << "no errno, no failure";
    EXPECT_EQ(map(0).number, 0);
  }
  for (Map map : {OpenInputError, OpenOutputError, TransferError, DirectoryError}) {
    EXPECT_EQ(map(EROFS).number, 70);
    EXPECT_EQ(map(ENOMEDIUM).number, 71);
    EXPECT_EQ(map(EMEDIUMTYPE).number, 72);
    EXPECT_EQ(map(EIO).number, 57);
  }
}

// Each failure carries the errno for the user's note, or the refusal the
// host layer made itself, never the errno a refusal borrows its value from;
// one mapped later does not change it.
TEST(HostErrorsTest, EachFailureCarriesTheErrnoForTheUser) {
  const Failure missing = OpenInputError(ENOENT);
  const Failure refused = OpenInputError(os::kIsFifo);
  const Failure too_large = TransferError(EFBIG);
  EXPECT_EQ(missing.host_errno, ENOENT);
  EXPECT_EQ(refused.host_errno, os::kIsFifo);
  EXPECT_EQ(too_large.host_errno, EFBIG);
}

// A symbolic link refused on purpose is noted as that refusal, not as the
// system's "Too many levels of symbolic links"; where a link was followed
// (reading), ELOOP is a loop of links and stays the system's.
TEST(HostErrorsTest, ARefusedLinkIsNotedAsTheRefusal) {
  const struct {
    Map map;
    int error;
    int noted;
  } cases[] = {
      {OpenOutputError, ELOOP, kOutputIsSymbolicLink},
      {DirectoryError, ELOOP, kDirectoryIsSymbolicLink},
      {OpenOutputError, os::kHasOtherLinks, kOutputHasOtherLinks},
      {OpenOutputError, os::kOtherUsersFile, kOutputOfOtherUser},
      {OpenInputError, ELOOP, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "errno " << c.error);
    EXPECT_EQ(c.map(c.error).host_errno, c.noted);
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
}  // namespace modscout::host
