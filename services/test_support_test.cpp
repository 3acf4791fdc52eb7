// The test helpers themselves, where a fault would let failing tests pass.
#include "services/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "gtest/gtest.h"

namespace modscout::testing {
namespace {

// A process ending with status 0 in the middle of a test, as the program's
// end does, leaves status 1 instead; once no test runs, 0 stays 0.
TEST(EndInsideTestGuard, AnEndInsideATestFailsTheTestProgram) {
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      EndInsideTestGuard::RunningIn() = inside ? ::getpid() : 0;
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), inside ? 1 : 0);
  }
}

}  // namespace
}  // namespace modscout::testing
