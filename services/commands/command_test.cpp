/*
 * Checks how a command line reaches its interpreter: which one COMSPEC selects, what a host
 * interpreter receives, and what the built-in one does to files. The first tests call the two free
 * functions directly. The rest drive a `CommandRun`, whose drive is a temporary directory, through
 * `RunCommand` and `RunDel`. Results are read from outside: the log that a small shell script
 * appends to, the presence of files by `stat`, and the number and note of the error raised.
 * COMSPEC belongs to the whole process, so the tests that set it restore or remove it afterwards.
 */
#include "services/commands/command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/drive.h"
#include "os/terminal.h"
#include "services/errors/run_error.h"
#include "services/files/channel_table.h"
#include "services/files/work_file_registry.h"
#include "services/notes/user_notes.h"
#include "services/screen/console.h"
#include "tests/support/host_files.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temporary_directory.h"

namespace modscout {
namespace {

using modscout::testing::ErrorOf;
using modscout::testing::RaisedBy;

// The objects the commands of a run use, made as the run makes them, on
// drive C: at `root`; the console without a terminal.
struct CommandRun {
  explicit CommandRun(const std::string& root) : drive(root) {}

  // The order of these members matters: the channel table is built from the drive and the
  // registry, and `commands` keeps references to the others. Declared last, it is built last and
  // destroyed first.
  dos::Drive drive;
  os::Terminal terminal;
  Notes notes;
  Console console{terminal};
  WorkFileRegistry registry;
  ChannelTable files{drive, registry};
  Commands commands{drive, console, files, registry, notes};
};

// This process's environment made of the given entries for the object's
// lifetime, then the one before it again.
class ScopedEnvironment {
 public:
  // `environ` gets pointers into the caller's strings, not copies, so `entries` must outlive this
  // object.
  explicit ScopedEnvironment(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) entries_.push_back(const_cast<char*>(entry.c_str()));
    // The environment is an array ended by a null pointer; without it a reader would run past the
    // last entry.
    entries_.push_back(nullptr);
    environ = entries_.data();
  }
  // Runs before `entries_` is freed, so `environ` is not left pointing into a dead vector.
  ~ScopedEnvironment() { environ = saved_; }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Initialized before the constructor's body replaces `environ`, so it holds the earlier
  // environment.
  char** const saved_ = environ;
  std::vector<char*> entries_;
};

TEST(InterpreterPath, FirstEntryStartingExactlyWithComspec) {
  struct Case {
    std::vector<std::string> environment;
    const char* path;
  };
  // The edges of the match: the first of two entries wins, case counts, and the name must be
  // followed directly by "=". An entry with nothing after "=" gives an empty path, not the
  // default. Entries shorter than the prefix must be passed over without a match.
  const Case cases[] = {
      {{}, "\\COMMAND.COM"},
      {{"PATH=/bin", "COMSPEC=/opt/shell"}, "/opt/shell"},
      {{"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
      {{"comspec=/small", "COMSPEC=/capitals"}, "/capitals"},
      {{"COMSPECX=/a"}, "\\COMMAND.COM"},
      {{"XCOMSPEC=/a"}, "\\COMMAND.COM"},
      {{"COMSPEC"}, "\\COMMAND.COM"},
      {{"COMSPEC="}, ""},
      {{"COMSPEC=C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
      {{"C", "COMSPE", "COMSPEC=/short/ones/before"}, "/short/ones/before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    Text path;
    {
      const ScopedEnvironment environment(c.environment);
      path = InterpreterPath();
    }
    EXPECT_EQ(path, c.path);
  }
}

TEST(InterpreterPath, FollowsTheEnvironmentAsItChanges) {
  const char* const before = std::getenv("COMSPEC");
  // Copied because the `setenv` calls below may invalidate the pointer `getenv` returned;
  // afterwards `before` is only compared with null.
  const std::string saved = before != nullptr ? before : "";
  ::setenv("COMSPEC", "/bin/first", 1);
  const Text first = InterpreterPath();
  ::setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  const Text second = InterpreterPath();
  ::unsetenv("COMSPEC");
  const Text none = InterpreterPath();
  // With no entry at the start, the `unsetenv` above has already left things as they were.
  if (before != nullptr) ::setenv("COMSPEC", saved.c_str(), 1);
  EXPECT_EQ(first, "/bin/first");
  EXPECT_EQ(second, "C:\\COMMAND.COM");
  EXPECT_EQ(none, "\\COMMAND.COM");
}

TEST(IsBuiltInInterpreter, LastComponentIsCommandComInAnyCase) {
  struct Case {
    const char* path;
    bool built_in;
  };
  // The whole last component must match: a trailing separator leaves it empty, and an extra letter
  // in front or a space behind makes it another name.
  const Case cases[] = {
      {"\\COMMAND.COM", true},
      {"COMMAND.COM", true},
      {"C:\\DOS\\command.com", true},
      {"/usr/local/bin/Command.Com", true},
      {"C:/mixed\\COMMAND.COM", true},
      {"/bin/sh", false},
      {"", false},
      {"COMMAND.COM\\", false},
      {"C:\\COMMAND.EXE", false},
      {"XCOMMAND.COM", false},
      {"COMMAND.COM ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsBuiltInInterpreter(c.path), c.built_in);
  }
}

void WriteFile(const std::string& path, const std::string& contents, mode_t mode) {
  testing::WriteBytes(path, contents);
  // `chmod` sets the exact mode, which the umask could otherwise narrow. A failed ASSERT leaves
  // only this helper, not the test that called it.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A host program as COMSPEC: it logs its arguments, working directory and an
// environment entry, and fails on purpose.
class HostInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = scratch_.root().string();
    log_ = directory_ + "/log";
    interpreter_ = directory_ + "/interp";
    // Each run appends one line: the argument count, the first two arguments, the working
    // directory and the probe, separated by "|". A command line split into words would show as a
    // count other than 2.
    WriteFile(interpreter_,
              "#!/bin/sh\nprintf '%s|%s|%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" \"$(pwd)\" "
              "\"$MODSCOUT_PROBE\" >> " +
                  log_ + "\nexit 3\n",
              0700);
    ::setenv("MODSCOUT_PROBE", "seen", 1);
  }
  void TearDown() override {
    ::unsetenv("COMSPEC");
    ::unsetenv("MODSCOUT_PROBE");
  }

  // Declared before `run_`, which takes its path, and so also removed after it.
  const testing::TemporaryDirectory scratch_{"modscout-comspec"};
  CommandRun run_{scratch_.root().string()};
  std::string directory_;
  std::string log_;
  std::string interpreter_;
};

TEST_F(HostInterpreterTest, RunsWithSlashCAndTheCommandLineAndReturnsWhateverItsStatus) {
  ::setenv("COMSPEC", interpreter_.c_str(), 1);
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // The script exits with 3, yet no error is raised. The double space and the ">" must arrive
  // untouched within the single second argument.
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand("DIR *.PRG  > FILETEMP.001"); }), 0);
  EXPECT_EQ(testing::ReadBytes(log_),
            "2|/C|DIR *.PRG  > FILETEMP.001|" + std::string(here) + "|seen\n");
}

// RunDel hands a host interpreter the very command line RunCommand would,
// and refuses a name too long for it alike, whatever the name holds.
TEST_F(HostInterpreterTest, RunDelGivesTheInterpreterTheDelCommandLine) {
  ::setenv("COMSPEC", interpreter_.c_str(), 1);
  // A plain name, one with a space, one with a redirection sign, an empty one, and the longest
  // that fits: "DEL " and 120 letters make 124 characters.
  const std::string names[] = {"X.TXT", "A B.TXT", "A>B", "", std::string(120, 'A')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ::unlink(log_.c_str());
    EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand("DEL " + name); }), 0);
    // The log is appended to, so it is unlinked before each run; what is read here comes from one
    // command alone.
    const std::string by_line = testing::ReadBytes(log_);
    ::unlink(log_.c_str());
    EXPECT_EQ(RaisedBy([&] { run_.commands.RunDel(name); }), 0);
    EXPECT_EQ(testing::ReadBytes(log_), by_line);
    // Equality alone would also hold for two empty logs; this shows that the command really
    // arrived.
    EXPECT_NE(by_line.find("|/C|DEL " + name + "|"), std::string::npos) << by_line;
  }
  // 4 + 121 = 125 characters, one over the limit.
  const std::optional<RunError> by_line =
      ErrorOf([&] { run_.commands.RunCommand("DEL " + std::string(121, 'A')); });
  const std::optional<RunError> refused =
      ErrorOf([&] { run_.commands.RunDel(std::string(121, 'A')); });
  ASSERT_TRUE(by_line.has_value());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->number(), by_line->number());
  EXPECT_EQ(refused->note(), by_line->note());
}

TEST_F(HostInterpreterTest, CommandLineOf124IsRunAnd125IsRefused) {
  ::setenv("COMSPEC", interpreter_.c_str(), 1);
  const std::string longest = "DEL " + std::string(120, 'A');
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand(longest); }), 0);
  const std::optional<RunError> refused = ErrorOf([&] { run_.commands.RunCommand(longest + "B"); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->number(), 5);
  EXPECT_EQ(refused->note(), longest +
                                 "B: command line of 125 characters, longer than the 124 the "
                                 "command interpreter takes");
  // Longer even than the 32,767 characters of a text, and still the same error 5.
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand(std::string(40000, 'C')); }), 5);
  EXPECT_EQ(testing::ReadBytes(log_).find(longest + "B"), std::string::npos) << "nothing may run";
  // The accepted line is in the log, so the absence checked above means something.
  EXPECT_NE(testing::ReadBytes(log_).find(longest), std::string::npos);
}

TEST_F(HostInterpreterTest, InterpreterThatCannotBeStarted) {
  WriteFile(directory_ + "/plain", "not a program\n", 0600);
  WriteFile(directory_ + "/noshebang", "echo hello\n", 0700);
  const std::string cases[] = {
      directory_ + "/missing",
      directory_ + "/plain",      // not executable
      directory_ + "/noshebang",  // executable, but not a program
      directory_,                 // a directory
      "",
  };
  // The empty COMSPEC does not fall back to the built-in interpreter: its last component is not
  // COMMAND.COM, so it is tried as a host program and fails.
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    ::setenv("COMSPEC", path.c_str(), 1);
    const std::optional<RunError> error = ErrorOf([&] { run_.commands.RunCommand("DEL X"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), 5);
    // The note names the interpreter as COMSPEC gave it, then the host's reason.
    const std::string named = path + " (COMSPEC): ";
    // `rfind` from position 0 tests for a prefix; the host's own wording after it is only required
    // not to be empty.
    EXPECT_EQ(error->note().rfind(named, 0), 0u) << error->note();
    EXPECT_GT(error->note().size(), named.size()) << error->note();
  }
}

// The built-in interpreter, in a drive of its own.
class BuiltInInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(drive_ + "/KEPT.TXT", "x", 0600); }
  void TearDown() override { ::unsetenv("COMSPEC"); }

  // Each member here is initialized from the one before it, so their order must stay.
  testing::TemporaryDirectory scratch_{"modscout-builtin"};
  std::string drive_ = scratch_.root().string();
  CommandRun run_{drive_};
};

TEST_F(BuiltInInterpreterTest, UsedWithoutComspecAndForCommandCom) {
  struct Case {
    const char* comspec;  // nullptr: no entry
    const char* file;
  };
  // The directory in the third path plays no part, since the last component alone selects the
  // built-in interpreter.
  const Case cases[] = {
      {nullptr, "GONE1.TXT"},
      {"C:\\COMMAND.COM", "GONE2.TXT"},
      {"/some/where/command.com", "GONE3.TXT"},
  };
  // All made before the first command: the drive reads a directory's names
  // once and then follows only its own changes.
  for (const Case& c : cases) WriteFile(drive_ + "/" + c.file, "x", 0600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec == nullptr ? "no COMSPEC" : c.comspec);
    if (c.comspec == nullptr) {
      ::unsetenv("COMSPEC");
    } else {
      ::setenv("COMSPEC", c.comspec, 1);
    }
    const std::string file = drive_ + "/" + c.file;
    EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand(std::string("DEL ") + c.file); }), 0);
    struct stat info;
    // No error raised would not prove a deletion, so the file itself is looked for on the host.
    EXPECT_NE(::stat(file.c_str(), &info), 0) << "the deletion ran";
  }
}

// With the built-in interpreter, RunDel removes the file, and a name of
// more than one word is the command line's: "DEL KEPT.TXT GONE.TXT" removes
// only KEPT.TXT.
TEST_F(BuiltInInterpreterTest, RunDelRemovesAsTheDelCommandDoes) {
  WriteFile(drive_ + "/GONE.TXT", "x", 0600);
  WriteFile(drive_ + "/SECOND.TXT", "x", 0600);
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunDel("GONE.TXT"); }), 0);
  // Deleting a file that is not there raises no error.
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunDel("NOSUCH.TXT"); }), 0);
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunDel("KEPT.TXT SECOND.TXT"); }), 0);
  struct stat info;
  EXPECT_NE(::stat((drive_ + "/GONE.TXT").c_str(), &info), 0);
  EXPECT_NE(::stat((drive_ + "/KEPT.TXT").c_str(), &info), 0);
  EXPECT_EQ(::stat((drive_ + "/SECOND.TXT").c_str(), &info), 0);
}

TEST_F(BuiltInInterpreterTest, LengthIsCheckedBeforeAnythingRuns) {
  // 12 characters and 113 spaces make 125: trailing blanks count towards the length, though the
  // name alone would fit easily.
  const std::string command = "DEL KEPT.TXT" + std::string(113, ' ');
  ASSERT_EQ(command.size(), 125u);
  EXPECT_EQ(RaisedBy([&] { run_.commands.RunCommand(command); }), 5);
  struct stat info;
  // The file is still there, so the refusal came before the deletion, not after it.
  EXPECT_EQ(::stat((drive_ + "/KEPT.TXT").c_str(), &info), 0);
}

}  // namespace
}  // namespace modscout
