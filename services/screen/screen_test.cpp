// The screen services of a console without a terminal: the model alone, and
// standard output as a file (the console is never started, so neither
// standard input nor standard output counts as the console).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/screen/console.h"
#include "services/screen/screen_model.h"
#include "tests/support/run_time_error.h"

namespace modscout {
namespace {

using modscout::testing::RaisedBy;

// A console on a terminal of its own, never started.
class ConsoleTest : public ::testing::Test {
 protected:
  os::Terminal terminal_;
  Console console_{terminal_};
};

TEST_F(ConsoleTest, MoveCursorKeepsToTheStandardScreen) {
  struct Case {
    int16_t row;
    int16_t column;
    int error;
  };
  const Case cases[] = {
      {25, 1, 0}, {24, 80, 0}, {9, 1, 0},  {26, 1, 5},  {0, 1, 5},     {1, 0, 5},
      {1, 81, 5}, {-1, 1, 5},  {1, -1, 5}, {256, 1, 5}, {32767, 1, 5}, {-32768, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
    console_.MoveCursor(3, 3);
    EXPECT_EQ(RaisedBy([&] { console_.MoveCursor(c.row, c.column); }), c.error);
    const ScreenModel& screen = console_.screen();
    // A refused position leaves the cursor where it was.
    EXPECT_EQ(screen.row(), c.error == 0 ? c.row : 3);
    EXPECT_EQ(screen.column(), c.error == 0 ? c.column : 3);
  }
}

TEST_F(ConsoleTest, ClearScreenHomesTheCursorWithoutATerminal) {
  console_.MoveCursor(11, 5);
  console_.ClearScreen();
  EXPECT_EQ(console_.screen().row(), 1);
  EXPECT_EQ(console_.screen().column(), 1);
}

// Standard output pointed at a file for the life of the object.
class CapturedStandardOutput {
 public:
  CapturedStandardOutput() {
    std::fflush(stdout);
    os::FlushStandardOutput();
    file_ = std::tmpfile();
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStandardOutput() {
    Restore();
    std::fclose(file_);
  }
  std::string Bytes() {
    Restore();
    std::string bytes;
    std::rewind(file_);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  // What the program holds of its output goes to the captured file first.
  void Restore() {
    if (saved_ < 0) return;
    os::FlushStandardOutput();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

TEST_F(ConsoleTest, RedirectedShowLineIsTextAndLineEndWithNoBreakAtTheScreenWidth) {
  CapturedStandardOutput output;
  console_.ShowLine("");
  console_.ShowLine(std::string(81, 'x'));
  console_.ShowLine("  ---  Press Q  ---");
  EXPECT_EQ(output.Bytes(), "\r\n" + std::string(81, 'x') + "\r\n  ---  Press Q  ---\r\n");
}

TEST_F(ConsoleTest, RedirectedShowLineLeavesTheScreenAlone) {
  console_.MoveCursor(5, 1);
  CapturedStandardOutput output;
  console_.ShowLine("text");
  output.Bytes();
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(console_.screen().Row(5).substr(0, 4), "    ");
}

// Console output that does not end its line moves the column the fit rule
// counts from.
TEST_F(ConsoleTest, RedirectedFitRuleCountsFromTheLastLineEndWritten) {
  struct Case {
    size_t before;  // bytes after the last line end
    size_t length;
    bool line_end_first;
  };
  const Case cases[] = {
      {0, 300, false},                  // column 1: never
      {70, 10, false},                  // exactly the ten columns left
      {70, 11, true},  {100, 0, true},  // past the width no text fits, not even an empty one
      {1, 79, false},  {1, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " then " << c.length);
    CapturedStandardOutput output;
    console_.WriteBytes("\r\n" + std::string(c.before, 'a'));
    console_.ShowLine(std::string(c.length, 'b'));
    const std::string expected = "\r\n" + std::string(c.before, 'a') +
                                 (c.line_end_first ? "\r\n" : "") + std::string(c.length, 'b') +
                                 "\r\n";
    EXPECT_EQ(output.Bytes(), expected);
  }
}

}  // namespace
}  // namespace modscout
