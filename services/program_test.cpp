// The program's ends, each through RunProgram in a child process: the
// report of a run-time error and of memory that ran out, the closing of the
// channels at every end; and the command tail of a run.
#include "services/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "services/errors/run_error.h"
#include "services/run.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout {
namespace {

using Finder = void (*)(Run& run);

// In the child: the program run with `finder` in `drive`, standard output
// and error written to the files named.
[[noreturn]] void RunInChild(Finder finder, rlim_t file_size_limit, const std::string& drive,
                             const std::string& output, const std::string& errors) {
  // No controlling terminal: the console is the model alone.
  if (::setsid() < 0 || ::chdir(drive.c_str()) != 0) std::_Exit(2);
  const int input = ::open("/dev/null", O_RDONLY);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (input < 0 || out < 0 || err < 0) std::_Exit(2);
  ::dup2(input, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  if (file_size_limit != 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {file_size_limit, file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  }
  const char* const argv[] = {"modscout", nullptr};
  RunProgram(1, argv, finder);
}

// Runs the program with `finder` in a child process started in a drive
// directory of its own, with no terminal, standard input empty, standard
// output and error in files; the child must leave with status 0.
class ProgramEndTest : public ::testing::Test {
 protected:
  // What the child wrote to standard output. Its files may not grow past
  // `file_size_limit` bytes when that is not 0.
  std::string OutputOf(Finder finder, rlim_t file_size_limit = 0) {
    const std::string drive = drive_.root().string();
    const std::string output = capture_.Host("stdout");
    const std::string errors = capture_.Host("stderr");
    EXPECT_EXIT(RunInChild(finder, file_size_limit, drive, output, errors),
                ::testing::ExitedWithCode(0), "");
    return capture_.Contents("stdout");
  }
  // What the last child wrote to standard error.
  std::string Errors() const { return capture_.Contents("stderr"); }
  // The drive as it was before the first child.
  void EmptyDrive() const {
    for (const auto& entry : std::filesystem::directory_iterator(drive_.root())) {
      std::filesystem::remove_all(entry.path());
    }
  }

  const testing::TemporaryDirectory capture_{"modscout-end"};
  const testing::TemporaryDirectory drive_{"modscout-drive"};
};

TEST_F(ProgramEndTest, ErrorReportOnRedirectedOutputHasNoKeyPrompt) {
  EXPECT_EQ(OutputOf([](modscout::Run&) { throw RunError(53, Where::At(3, 0x0042)); }),
            "\r\nFile not found in module MODSCOUT at address 0003:0042\r\n");
  EXPECT_EQ(Errors(), "");
}

TEST_F(ProgramEndTest, UnknownNumberIsReportedToo) {
  EXPECT_EQ(OutputOf([](modscout::Run&) { throw RunError(200, Where::current()); }).substr(0, 46),
            "\r\nUnprintable error in module MODSCOUT at addr");
}

// The error's note is written to standard error once the screen is given
// back, after the notes gathered before it.
TEST_F(ProgramEndTest, TheErrorsNoteFollowsTheNotesBeforeIt) {
  OutputOf([](modscout::Run& run) {
    run.notes.Failure("B.PRG", "Is a directory");
    throw RunError(53, Where::At(3, 0x0042), "A.PRG: No such file or directory");
  });
  EXPECT_EQ(Errors(),
            "modscout: B.PRG: Is a directory\nmodscout: A.PRG: No such file or directory\n");
}

// The report of memory that ran out is the message alone, without a
// location, and its note on standard error comes before the notes gathered
// earlier.
TEST_F(ProgramEndTest, OutOfMemoryIsTheMessageAloneWithItsNote) {
  EXPECT_EQ(OutputOf([](modscout::Run& run) {
              run.notes.Failure("A.PRG", "Is a directory");
              throw std::bad_alloc();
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
    Finder end;
    std::string output;
  };
  const Case cases[] = {
      {"EndProgram", [](modscout::Run& run) { run.EndProgram(); }, ""},
      {"the finder's return", [](modscout::Run&) {}, ""},
      {"the end of standard input", [](modscout::Run& run) { run.keyboard.PollKey(); }, ""},
      {"a run-time error", [](modscout::Run&) { throw RunError(61, Where::At(3, 0x0050)); },
       "\r\nDisk full in module MODSCOUT at address 0003:0050\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyDrive();
    // The finder is called with channel 1 holding one line.
    static Finder end;
    end = c.end;
    EXPECT_EQ(OutputOf([](modscout::Run& run) {
                run.files.OpenOutput("HELD.TXT", 1);
                run.files.WriteLine(1, "held");
                end(run);
              }),
              c.output);
    EXPECT_EQ(drive_.Contents("HELD.TXT"), "held\r\n");
  }
}

TEST_F(ProgramEndTest, EndProgramShowsNothing) {
  EXPECT_EQ(OutputOf([](modscout::Run& run) { run.EndProgram(); }), "");
  EXPECT_EQ(Errors(), "");
}

// Closing the channels after a report may fail and report again, each time
// with one channel fewer open, all at the call of the first error; a flush
// that a full buffer made and that fails is the error of the write that
// made it, reported in place of the one raised after it.
TEST_F(ProgramEndTest, FailuresOfTheClosingAreReportedInTurn) {
  struct Case {
    const char* name;
    rlim_t file_size_limit;
    Finder finder;
    std::string output;
    std::string notes;
    size_t a_size;
  };
  const Case cases[] = {
      {"each close fails", 1024,
       [](modscout::Run& run) {
         // Up to the limit in pending flushes, past it in the buffer.
         run.files.OpenOutput("A.TXT", 1);
         run.files.Write(1, std::string(1100, 'a'), Where::At(3, 0x0010));
         run.files.OpenOutput("B.TXT", 2);
         run.files.Write(2, std::string(1100, 'b'), Where::At(3, 0x0020));
         throw RunError(53, Where::At(3, 0x0042));
       },
       "\r\nFile not found in module MODSCOUT at address 0003:0042\r\n"
       "\r\nDisk full in module MODSCOUT at address 0003:0042\r\n"
       "\r\nDisk full in module MODSCOUT at address 0003:0042\r\n",
       "modscout: A.TXT: File too large\nmodscout: B.TXT: File too large\n", 1024},
      {"a pending flush fails", 600,
       [](modscout::Run& run) {
         run.files.OpenOutput("A.TXT", 1);
         run.files.Write(1, std::string(1100, 'a'), Where::At(3, 0x0010));
         // Its note goes with it: the failure it tells came after the write's.
         throw RunError(5, Where::At(3, 0x0042), "B.PRG line 9: found after the write");
       },
       "\r\nDisk full in module MODSCOUT at address 0003:0010\r\n",
       "modscout: A.TXT: File too large\n", 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyDrive();
    EXPECT_EQ(OutputOf(c.finder, c.file_size_limit), c.output);
    EXPECT_EQ(Errors(), c.notes);
    EXPECT_EQ(drive_.Contents("A.TXT").size(), c.a_size);
  }
}

// ---- The command tail --------------------------------------------------------

class RunCommandTail : public ::testing::Test {
 protected:
  const testing::TemporaryDirectory drive_{"modscout-tail"};
};

TEST_F(RunCommandTail, GivesTheNormalisedWordsOfTheRunOnEveryCall) {
  const char* argv[] = {"modscout", "*.prg", "/w"};
  const modscout::Run run(drive_.root().string(), 3, argv);
  EXPECT_EQ(run.CommandTail(), "*.PRG /W");
  EXPECT_EQ(run.CommandTail(), run.CommandTail());
  // The tail the finder builds its file specification from.
  const Text tail = run.CommandTail();
  EXPECT_EQ(FindText(tail, " "), 6);
  EXPECT_EQ(LeftPart(tail, FindText(tail, " ")), "*.PRG ");

  const char* no_words[] = {"modscout"};
  EXPECT_EQ(Length(modscout::Run(drive_.root().string(), 1, no_words).CommandTail()), 0);
  EXPECT_EQ(Length(modscout::Run(drive_.root().string()).CommandTail()), 0);

  const char* blanks[] = {"modscout", "  ", ""};
  EXPECT_EQ(modscout::Run(drive_.root().string(), 3, blanks).CommandTail(), "");
}

// No memory for the tail is error 14 at the call; the tail comes as usual
// once there is.
TEST_F(RunCommandTail, NoMemoryForTheTailIsError14) {
  const char* words[] = {"modscout", "a-very-long-file-specification.prg"};
  const modscout::Run run(drive_.root().string(), 2, words);
  const std::optional<RunError> error = testing::ErrorOf([&] {
    fail_next_allocation = true;
    run.CommandTail(Where::At(3, 0x0020));
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), 14);
  EXPECT_EQ(error->where().offset(), 0x0020);
  EXPECT_FALSE(fail_next_allocation) << "the tail made no text";
  EXPECT_EQ(run.CommandTail(), "A-VERY-LONG-FILE-SPECIFICATION.PRG");
}

}  // namespace
}  // namespace modscout
