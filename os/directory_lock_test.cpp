#include "os/directory_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

// A process's command name is its program's file name, cut to 15 bytes; a
// process that has ended has none.
TEST(DirectoryLockTest, CommandNameOfAProcess) {
  std::string name;
  ASSERT_EQ(CommandNameOf(::getpid(), name), 0);
  EXPECT_EQ(name, std::string(program_invocation_short_name).substr(0, 15));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(CommandNameOf(child, name), ENOENT);
}

}  // namespace
}  // namespace modscout::os
