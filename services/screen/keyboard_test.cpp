#include "services/screen/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/terminal.h"
#include "services/errors/run_error.h"
#include "services/notes/user_notes.h"
#include "services/screen/console.h"

namespace modscout {
namespace {

// Standard input on a pipe holding `input` for the life of the object.
class RedirectedStandardInput {
 public:
  explicit RedirectedStandardInput(const std::string& input) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) std::abort();
    if (::write(pipe_ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      std::abort();
    }
    ::close(pipe_ends[1]);
    saved_ = ::dup(STDIN_FILENO);
    if (saved_ < 0 || ::dup2(pipe_ends[0], STDIN_FILENO) < 0) std::abort();
    ::close(pipe_ends[0]);
  }
  ~RedirectedStandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  RedirectedStandardInput(const RedirectedStandardInput&) = delete;
  RedirectedStandardInput& operator=(const RedirectedStandardInput&) = delete;

 private:
  int saved_ = -1;
};

// The keyboard of a console that was never started: standard input is not
// the console, so PollKey reads its bytes.
class PollKeyRedirected : public ::testing::Test {
 protected:
  // The key texts PollKey gives for `input`, polled until it ends the
  // program; that end must come at the call that finds no byte left, with
  // the call's place, and must be noted.
  std::vector<Text> KeysOf(const std::string& input) {
    const RedirectedStandardInput redirected(input);
    std::vector<Text> keys;
    try {
      while (keys.size() <= input.size()) keys.push_back(keyboard_.PollKey(Where::At(2, 0x0019)));
      ADD_FAILURE() << "PollKey returned after the input's end";
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(end.where.has_address());
      EXPECT_EQ(end.where.segment(), 2);
      EXPECT_EQ(end.where.offset(), 0x0019);
    }
    EXPECT_EQ(notes_.Text(),
              "modscout: standard input ended before a key was read: nothing was done\n"
              "modscout: the first byte of standard input is the key, for example:\n"
              "modscout:   echo | modscout '*.prg'\n");
    return keys;
  }

  os::Terminal terminal_;
  Console console_{terminal_};
  Notes notes_;
  Keyboard keyboard_{terminal_, console_, notes_};
};

TEST_F(PollKeyRedirected, GivesEachByteThenEndsTheProgram) {
  EXPECT_EQ(KeysOf("q\r\n"), (std::vector<Text>{"q", "\r", "\n"}));
  notes_ = Notes();
  EXPECT_EQ(KeysOf(""), std::vector<Text>{});
}

TEST_F(PollKeyRedirected, EveryByteComesThroughUnchanged) {
  std::string every_byte;
  std::vector<Text> expected;
  for (int code = 0; code < 256; ++code) {
    every_byte += static_cast<char>(code);
    expected.emplace_back(1, static_cast<char>(code));
  }
  EXPECT_EQ(KeysOf(every_byte), expected);
}

}  // namespace
}  // namespace modscout
