#include "os/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace modscout::os {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// In a child: closes the descriptors of `closed` (bit n for descriptor n),
// opens what is closed, and exits with a bit set for each descriptor that is
// not as it should be: a closed one now the null device, an open one the
// file it was, and the next descriptor opened above all three.
[[noreturn]] void CheckInChild(unsigned closed) {
  struct stat before[3];
  for (int fd = 0; fd < 3; ++fd) {
    if (::fstat(fd, &before[fd]) != 0) ::_exit(64);
  }
  struct stat null_device;
  if (::stat("/dev/null", &null_device) != 0) ::_exit(64);
  for (int fd = 0; fd < 3; ++fd) {
    if ((closed & (1u << fd)) != 0) ::close(fd);
  }
  if (OpenClosedStandardDescriptors() != 0) ::_exit(32);
  int wrong = 0;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat now;
    const struct stat& expected = (closed & (1u << fd)) != 0 ? null_device : before[fd];
    if (::fstat(fd, &now) != 0 || !SameFile(now, expected)) wrong |= 1 << fd;
  }
  const int next = ::open("/dev/null", O_RDONLY);
  if (next < 3) wrong |= 8;
  ::_exit(wrong);
}

TEST(OpenClosedStandardDescriptors, ClosedOnesGetTheNullDeviceOpenOnesStay) {
  // Every set of closed descriptors, gaps between them included.
  for (unsigned closed = 0; closed < 8; ++closed) {
    SCOPED_TRACE("closed set " + std::to_string(closed));
    EXPECT_EXIT(CheckInChild(closed), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace modscout::os
