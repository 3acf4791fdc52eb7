#include "services/screen/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_run.h"

namespace modscout {
namespace {

// In a child process: standard input becomes a pipe holding `input`; every
// byte PollKey gives is written to standard error as its code. PollKey ends
// the child when the input is used up, with its note on standard error; a
// return after that is reported.
[[noreturn]] void PollRedirectedInput(const Text& input, int calls) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) std::_Exit(2);
  if (::write(pipe_ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    std::_Exit(2);
  }
  ::close(pipe_ends[1]);
  if (::dup2(pipe_ends[0], STDIN_FILENO) < 0) std::_Exit(2);
  std::fputs("codes:", stderr);
  for (int i = 0; i < calls; ++i) {
    const Text key = PollKey();
    if (key.size() != 1) std::fputs(" not-one-byte", stderr);
    std::fprintf(stderr, " %d", static_cast<unsigned char>(key[0]));
  }
  std::fputs(" returned", stderr);
  std::_Exit(1);
}

constexpr const char kEndedNote[] =
    "modscout: standard input ended before a key was read: nothing was done\n"
    "modscout: the first byte of standard input is the key, for example:\n"
    "modscout:   echo \\| modscout '\\*\\.prg'\n$";

TEST(PollKeyRedirected, GivesEachByteThenEndsTheProgramWithStatusZero) {
  EXPECT_EXIT(PollRedirectedInput("q\r\n", 4), ::testing::ExitedWithCode(0),
              std::string("^codes: 113 13 10") + kEndedNote);
  EXPECT_EXIT(PollRedirectedInput("", 1), ::testing::ExitedWithCode(0),
              std::string("^codes:") + kEndedNote);
}

TEST(PollKeyRedirected, EveryByteComesThroughUnchanged) {
  Text every_byte;
  std::string expected = "^codes:";
  for (int code = 0; code < 256; ++code) {
    every_byte += static_cast<char>(code);
    expected += " " + std::to_string(code);
  }
  EXPECT_EXIT(PollRedirectedInput(every_byte, 257), ::testing::ExitedWithCode(0),
              expected + kEndedNote);
}

}  // namespace
}  // namespace modscout
