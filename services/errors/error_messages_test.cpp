#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "services/error_report.h"
#include "services/notes/user_notes.h"
#include "services/program.h"
#include "services/run_context.h"
#include "services/text_file.h"
#include "tests/support/scratch_run.h"

namespace modscout {
namespace {

TEST(ErrorMessage, TableAndUnknownNumbers) {
  struct Case {
    int number;
    const char* message;
  };
  const Case cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {51, "Unprintable error"},
      {255, "Unprintable error"},
      {-5, "Unprintable error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
}

// A call site without an address of its own; defined at the end of this
// file, where its #line directive disturbs nothing.
Where OnLine65535();
void FailWithFileNotFound();

TEST(ErrorLocation, FixedAddressOrElseTheSourceLineInHex) {
  struct Case {
    Where where;
    const char* location;
  };
  const Case cases[] = {
      {Where::At(3, 0x0066), "0003:0066"},
      {Where::At(1, 0xABCD), "0001:ABCD"},  // capitals
      {Where::At(2, 0x0007), "0002:0007"},
      {Where::At(0xFFFF, 0xFFFF), "FFFF:FFFF"},
      {Where::At(0, 0), "0000:0000"},
      {OnLine65535(), "0000:FFFF"},  // no address: the line, in no segment
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLocation(c.where), c.location);
}

TEST(RaiseError, TestHookSeesTheNumberAndTheFailingOperationStops) {
  bool completed = false;
  EXPECT_EQ(modscout::testing::RaisedBy([&] {
              RaiseError(62);
              completed = true;
            }),
            62);
  EXPECT_FALSE(completed);
}

// Runs `end` in a child process with standard output in a file, and gives
// the bytes the child wrote there; the child must leave with status 0.
class ProgramEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.MakeFile("stdout");
    scratch_.MakeFile("stderr");
    output_path_ = scratch_.Host("stdout");
  }

  std::string OutputOf(void (*end)()) {
    const std::string path = output_path_;
    const std::string errors_path = scratch_.Host("stderr");
    EXPECT_EXIT(
        {
          const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
          ::dup2(fd, STDOUT_FILENO);
          const int errors = ::open(errors_path.c_str(), O_WRONLY | O_TRUNC);
          ::dup2(errors, STDERR_FILENO);
          if (!drive_.empty()) HoldALine(drive_);
          end();
        },
        ::testing::ExitedWithCode(0), "");
    return testing::ReadBytes(path);
  }
  // What the last child wrote to standard error.
  std::string Errors() const { return testing::ReadBytes(scratch_.Host("stderr")); }

  // In the child: drive C: is `directory`, and channel 1 holds one line.
  static void HoldALine(const std::string& directory) {
    static RunContext run(directory);
    InstallRun(&run);
    OpenOutput("HELD.TXT", 1);
    WriteLine(1, "held");
  }

  const testing::TemporaryDirectory scratch_{"modscout-end"};
  std::string output_path_;
  std::string drive_;
};

TEST_F(ProgramEndTest, ErrorReportOnRedirectedOutputHasNoKeyPrompt) {
  EXPECT_EQ(OutputOf(&FailWithFileNotFound),
            "\r\nFile not found in module MODSCOUT at address 0003:0042\r\n");
}

TEST_F(ProgramEndTest, UnknownNumberIsReportedToo) {
  EXPECT_EQ(OutputOf([] { RaiseError(200); }).substr(0, 46),
            "\r\nUnprintable error in module MODSCOUT at addr");
}

TEST_F(ProgramEndTest, ShortReportIsTheMessageAlone) {
  EXPECT_EQ(OutputOf([] { ShortReport("Out of memory"); }), "\r\nOut of memory\r\n");
}

// The report of memory that ran out is the short report, and its note on
// standard error comes before the notes gathered earlier.
TEST_F(ProgramEndTest, OutOfMemoryHasItsNote) {
  EXPECT_EQ(OutputOf([] {
              NoteFailure("A.PRG", "Is a directory");
              ReportOutOfMemory();
            }),
            "\r\nOut of memory\r\n");
  const std::string errors = Errors();
  EXPECT_EQ(errors.find("modscout: Out of memory: the system refused the run more memory"), 0u)
      << errors;
  EXPECT_NE(errors.find("\nmodscout: A.PRG: Is a directory\n"), std::string::npos) << errors;
}

// Text still held for an open channel reaches its file at every end.
TEST_F(ProgramEndTest, EveryEndClosesTheOpenChannels) {
  struct Case {
    const char* name;
    void (*end)();
  };
  const Case cases[] = {
      {"EndProgram", [] { EndProgram(); }},
      {"RaiseError", [] { RaiseError(61); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TemporaryDirectory directory("modscout-drive");
    drive_ = directory.root().string();
    OutputOf(c.end);
    EXPECT_EQ(directory.Contents("HELD.TXT"), "held\r\n");
  }
}

TEST_F(ProgramEndTest, EndProgramShowsNothing) {
  EXPECT_EQ(OutputOf([] { EndProgram(); }), "");
}

void FailWithFileNotFound() { RaiseError(53, Where::At(3, 0x0042)); }

#line 65535 "/src/finder/driver.h"
Where OnLine65535() { return Where::current(); }

}  // namespace
}  // namespace modscout
