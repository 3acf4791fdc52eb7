#include "os/directory_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/scratch_directory.h"

namespace modscout::os {
namespace {

// A second lock on a locked directory is refused at once and names the
// holder; once given back, the directory can be locked again.
TEST(DirectoryLockTest, OneHolderAtATime) {
  testing::TemporaryDirectory scratch;
  DirectoryLock first;
  DirectoryLock second;
  ASSERT_EQ(first.Take(scratch.root().string()), 0);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(second.Take(scratch.root().string()), EWOULDBLOCK);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.Holder(), ::getpid());
  first.Drop();
  EXPECT_EQ(second.Take(scratch.root().string()), 0);
  EXPECT_EQ(DirectoryLock().Take(scratch.Host("missing")), ENOENT);
}

}  // namespace
}  // namespace modscout::os
