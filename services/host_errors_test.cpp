#include "services/host_errors.h"

#include <cerrno>
#include <vector>

#include "gtest/gtest.h"
#include "os/file.h"

namespace modscout::host {
namespace {

struct Case {
  int (*map)(int);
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
      {OpenInputError, "open input", os::kNotAnOrdinaryFile, 75},
      {OpenInputError, "open input", EWOULDBLOCK, 70},
      {OpenOutputError, "open output", ENOENT, 53},
      {OpenOutputError, "open output", ENOTDIR, 76},
      {OpenOutputError, "open output", ELOOP, 75},
      {OpenOutputError, "open output", os::kNotAnOrdinaryFile, 75},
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
    EXPECT_EQ(c.map(c.error), c.number) << c.operation << " errno " << c.error;
  }
  for (int (*map)(int) : {OpenInputError, OpenOutputError, TransferError, DirectoryError}) {
    EXPECT_EQ(map(EROFS), 70);
    EXPECT_EQ(map(ENOMEDIUM), 71);
    EXPECT_EQ(map(EMEDIUMTYPE), 72);
    EXPECT_EQ(map(EIO), 57);
  }
}

// The user's note tells the reason in the system's words: a refusal the host
// layer made itself is told as the errno it stands for.
TEST(HostErrorsTest, TheLatestFailureIsNotedForTheUser) {
  OpenInputError(ENOENT);
  EXPECT_EQ(LastHostError(), ENOENT);
  OpenOutputError(os::kNotAnOrdinaryFile);
  EXPECT_EQ(LastHostError(), EINVAL);
  TransferError(EFBIG);
  EXPECT_EQ(LastHostError(), EFBIG);
}

// A symbolic link refused on purpose is noted as that refusal, not as the
// system's "Too many levels of symbolic links"; where a link was followed
// (reading), ELOOP is a loop of links and stays the system's.
TEST(HostErrorsTest, ARefusedLinkIsNotedAsTheRefusal) {
  const struct {
    int (*map)(int);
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
    c.map(c.error);
    EXPECT_EQ(LastHostError(), c.noted) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace modscout::host
