// The test helpers themselves, where a fault would let failing tests pass.
#include "services/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "gtest/gtest.h"
#include "services/error_report.h"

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

// A guard held around RaisedBy, as a fuzz target holds one for its whole
// process, keeps errors thrown after it; once the last guard has gone, an
// error is reported and ends the process again.
TEST(RaisedBy, AGuardHeldAroundItKeepsErrorsThrown) {
  {
    const ThrowOnRunTimeError held;
    EXPECT_EQ(RaisedBy([] { RaiseError(5); }), 5);
    EXPECT_THROW(RaiseError(6), RunTimeError);
  }
  EXPECT_EQ(RaisedBy([] { RaiseError(7); }), 7);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    try {
      RaiseError(8);
    } catch (const RunTimeError&) {
      std::_Exit(42);
    }
    std::_Exit(43);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 42) << "the error was thrown with no guard left";
}

}  // namespace
}  // namespace modscout::testing
