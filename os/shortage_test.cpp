#include "os/shortage.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "gtest/gtest.h"

namespace modscout::os {
namespace {

TEST(AddressSpaceLeftTest, NoLimitLeavesAllAndALimitLeavesItLessWhatIsMapped) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the address space is limited already";
  EXPECT_EQ(AddressSpaceLeft(), SIZE_MAX);
  // In a child, under a limit 100 MB above what it maps: about 100 MB are
  // left, less what the call itself maps.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr size_t kMegabyte = 1 << 20;
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) _exit(11);
    fclose(statm);
    const size_t mapped = static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    rlimit tight{};
    tight.rlim_cur = tight.rlim_max = mapped + 100 * kMegabyte;
    if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(12);
    const size_t left = AddressSpaceLeft();
    _exit(left <= 100 * kMegabyte && left >= 99 * kMegabyte ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace modscout::os
