#include "dos/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "os/file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host_files.h"
#include "tests/support/interpreter_fixture.h"
#include "tests/support/temporary_directory.h"

namespace modscout::dos {
namespace {

namespace fs = std::filesystem;

// Host names are lower case and the commands mix cases, so this also covers matching without
// regard to case, for the verb as well as the name.
TEST_F(InterpreterTest, DeleteSingleFile) {
  MakeFile("ab.prg");
  MakeFile("keep.prg");
  EXPECT_EQ(Run("DEL AB.PRG"), "");
  EXPECT_FALSE(Exists("ab.prg"));
  EXPECT_TRUE(Exists("keep.prg"));
  EXPECT_EQ(Run("erase keep.prg"), "");
  EXPECT_FALSE(Exists("keep.prg"));
}

TEST_F(InterpreterTest, DeleteByWildcardSparesDirectoriesAndOthers) {
  for (const char* name : {"a.prg", "b.prg", "c.txt", "prg"}) MakeFile(name);
  MakeDirectory("d.prg");
  MakeDirectory("sub");
  MakeFile("sub/e.prg");
  // D.PRG fits the pattern but is skipped as a directory. The file `prg` has that text as its base
  // name and no extension, so it does not fit. Only the pattern's own directory is searched, which
  // spares sub/e.prg.
  EXPECT_EQ(Run("Del *.PRG"), "");
  EXPECT_FALSE(Exists("a.prg"));
  EXPECT_FALSE(Exists("b.prg"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_TRUE(Exists("prg"));
  EXPECT_TRUE(Exists("d.prg"));
  EXPECT_TRUE(Exists("sub/e.prg"));
  EXPECT_EQ(Run("DEL SUB\\?.PRG"), "");
  EXPECT_FALSE(Exists("sub/e.prg"));
  // SUB fits this pattern too, but as a directory it neither counts as a match nor is removed.
  EXPECT_EQ(Run("DEL *"), "");  // no extension: PRG, not C.TXT
  EXPECT_FALSE(Exists("prg"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_EQ(ListedNames(Run("DIR")), (std::vector<std::string>{"C.TXT", "D.PRG", "SUB"}));
}

TEST_F(InterpreterTest, DeleteAnswers) {
  MakeFile("x.txt");
  MakeDirectory("sub");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DEL NOSUCH.TXT", "File not found\r\n"},
      {"DEL *.XYZ", "File not found\r\n"},
      {"DEL NOSUCH\\X.TXT", "Path not found\r\n"},
      {"DEL NOSUCH\\*.TXT", "Path not found\r\n"},
      {"DEL D:X.TXT", "Invalid drive specification\r\n"},
      {"DEL", "Required parameter missing\r\n"},
      // No switches: a slash is a character of the name, which no file has.
      {"DEL /P X.TXT", "File not found\r\n"},
      {"DEL X.TXT/P", "File not found\r\n"},
      {"DEL *.TXT/P", "File not found\r\n"},
      {"DEL SUB/X.TXT", "File not found\r\n"},
      {"DEL X.TXT\\*.*", "Path not found\r\n"},
      {"DEL ..\\X.TXT", "File not found\r\n"},
      // Every file at once would need an answer that nobody can give.
      {"DEL *.*", "Are you sure (Y/N)?N\r\n"},
      {"DEL ????????.???", "Are you sure (Y/N)?N\r\n"},
      {"DEL SUB", "Are you sure (Y/N)?N\r\n"},
  };
  for (const auto& [command, answer] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), answer);
  }
  EXPECT_TRUE(Exists("x.txt"));
  EXPECT_TRUE(Exists("sub"));
}

TEST_F(InterpreterTest, DeleteKeepsTheDriveNamesCurrent) {
  MakeFile("shortnm.txt");
  Run("DEL SHORTNM.TXT");
  EXPECT_FALSE(Exists("shortnm.txt"));
  DosPath path;
  ASSERT_EQ(ResolveDosName("SHORTNM.TXT", path), NameError::kNone);
  const HostLocation location = drive_->Locate(path);
  EXPECT_EQ(location.found, Found::kMissing);
  EXPECT_EQ(location.host_path, (root_ / "SHORTNM.TXT").string());
}

// A name that is only a long-named file's alias never reaches that file to
// write or remove it: the redirection makes a file of the 8.3 name itself,
// the long-named file's alias moves on, and DEL by the alias removes only a
// file of exactly that name.
TEST_F(InterpreterTest, AnAliasNeverReachesTheLongNamedFileToWriteOrRemove) {
  MakeFile("customer_list.txt", "customers");
  MakeFile("a.prg");
  for (const std::string command : {"DEL CUSTOM~1.TXT", "DEL NOSUCH > CUSTOM~1.TXT"}) {
    SCOPED_TRACE(command);
    drive_.reset();
    EXPECT_EQ(Run(command), command.find('>') == std::string::npos ? "File not found\r\n" : "");
    EXPECT_EQ(Contents("customer_list.txt"), "customers");
  }
  EXPECT_EQ(Contents("CUSTOM~1.TXT"), "File not found\r\n");
  // One drive sees both, each under a name of its own.
  drive_.reset();
  Run("DIR *.PRG > CUSTOM~2.TXT");
  EXPECT_EQ(Contents("customer_list.txt"), "customers");
  EXPECT_EQ(ListedNames(Run("DIR *.TXT")),
            (std::vector<std::string>{"CUSTOM~1.TXT", "CUSTOM~2.TXT", "CUSTOM~3.TXT"}));
  EXPECT_EQ(Run("DEL CUSTOM~2.TXT"), "");
  EXPECT_FALSE(Exists("CUSTOM~2.TXT"));
  EXPECT_EQ(Run("DEL CUSTOM~3.TXT"), "File not found\r\n");
  EXPECT_EQ(Contents("customer_list.txt"), "customers");
  // A name the file has in another case is its own.
  MakeFile("b.txt", "b");
  drive_.reset();
  Run("DEL NOSUCH >> B.TXT");
  EXPECT_EQ(Contents("b.txt"), "bFile not found\r\n");
  EXPECT_EQ(Run("DEL B.TXT"), "");
  EXPECT_FALSE(Exists("b.txt"));
}

// Another user's file in a sticky directory is hers: the super-user's DEL
// leaves it, by its name or by a wildcard; his own file there goes.
TEST_F(InterpreterTest, DeleteLeavesAnotherUsersFileInAStickyDirectory) {
  MakeDirectory("shared");
  ASSERT_EQ(::chmod((root_ / "shared").c_str(), 01777), 0);
  MakeFile("shared/hers.txt", "hers");
  MakeFile("shared/mine.txt", "mine");
  if (::chown((root_ / "shared/hers.txt").c_str(), 12345, 12345) != 0) {
    GTEST_SKIP() << "giving a file to another user needs the super-user";
  }
  EXPECT_EQ(Run("DEL SHARED\\HERS.TXT"), "Access denied\r\n");
  EXPECT_EQ(Run("DEL SHARED\\*.TXT"), "Access denied\r\n");
  EXPECT_EQ(Contents("shared/hers.txt"), "hers");
  EXPECT_FALSE(Exists("shared/mine.txt"));
}

TEST_F(InterpreterTest, RedirectionCreatesReplacesAndAppends) {
  // The console stays empty because even an error answer is command output and follows the
  // redirection.
  EXPECT_EQ(Run("DEL NOSUCH > out.txt"), "");
  EXPECT_TRUE(Exists("OUT.TXT"));  // created under its DOS name
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\n");
  DosPath out;
  ASSERT_EQ(ResolveDosName("OUT.TXT", out), NameError::kNone);
  EXPECT_EQ(drive_->Locate(out).found, Found::kFile);

  // The answer is 16 bytes long, so a target not cut to 0 on opening would still hold 484 of these
  // 500 bytes after it.
  MakeFile("OUT.TXT", std::string(500, 'x'));
  Run("DEL NOSUCH>OUT.TXT");
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\n");

  // The file holds one answer already; two appends make three. The second has no blanks around
  // ">>", so the command must end before the first ">" of the pair.
  Run("DEL NOSUCH >> OUT.TXT");
  Run("DEL NOSUCH>>OUT.TXT");
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\nFile not found\r\nFile not found\r\n");
  // A successful DEL writes nothing, but its target is created before the command runs and stays
  // as an empty file.
  Run("DEL OUT.TXT > OTHER.TXT");
  EXPECT_FALSE(Exists("OUT.TXT"));
  EXPECT_EQ(Contents("OTHER.TXT"), "");
}

TEST_F(InterpreterTest, RedirectionReplacesAnExistingHostFileInPlace) {
  MakeFile("listing.lst", "old contents that are longer than the answer");
  MakeFile("a.prg");
  // Words after the target go back to the command: taking out "> LISTING.LST" leaves DIR with
  // *.PRG as its argument. The target is opened under its host name, listing.lst, so no second
  // file in capitals appears.
  Run("DIR > LISTING.LST *.PRG");
  EXPECT_FALSE(Exists("LISTING.LST"));
  EXPECT_EQ(ListedNames(Contents("listing.lst")), std::vector<std::string>{"A.PRG"});
}

TEST_F(InterpreterTest, RedirectionThatCannotBeMadeRunsNothing) {
  MakeFile("x.txt");
  MakeDirectory("sub");
  for (const std::string command : {"DEL X.TXT > NOSUCH\\OUT", "DEL X.TXT > D:OUT",
                                    "DEL X.TXT > SUB", "DEL X.TXT >", "DEL X.TXT > A|B"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), "File creation error\r\n");
    EXPECT_TRUE(Exists("x.txt"));
  }
}

TEST_F(InterpreterTest, UnknownCommandsAndShellCharactersRunNothing) {
  MakeFile("victim");
  MakeFile("x.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FORMAT C:", "Bad command or file name\r\n"},
      {"rm victim", "Bad command or file name\r\n"},
      {"DIRX", "Bad command or file name\r\n"},
      {"DEL X.TXT; rm victim", "File not found\r\n"},
      {"DIR | DEL VICTIM", "File not found\r\n"},
      {"DEL $(rm victim)", "File not found\r\n"},
      {"DEL `rm victim`", "File not found\r\n"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [command, answer] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), answer);
  }
  EXPECT_TRUE(Exists("victim"));
  EXPECT_TRUE(Exists("x.txt"));
}

// Nothing outside the drive is written, created or removed: a redirection
// target that is a symbolic link, or in a directory that is one, cannot be
// made, and a deletion removes a link, never what it names.
TEST_F(InterpreterTest, NoSymbolicLinkIsFollowedToWriteOrRemove) {
  const testing::TemporaryDirectory outside_directory("modscout-outside");
  const fs::path& outside = outside_directory.root();
  fs::create_directories(outside / "sub");
  testing::WriteBytes(outside / "v.txt", "outside");
  testing::WriteBytes(outside / "w.prg", "outside");
  testing::WriteBytes(outside / "sub" / "x.prg", "outside");
  fs::create_symlink(outside / "v.txt", root_ / "B.TXT");
  fs::create_symlink(outside / "new1", root_ / "FILETEMP.001");
  fs::create_symlink(outside / "w.prg", root_ / "W.PRG");
  fs::create_directory_symlink(outside / "sub", root_ / "LSUB");
  struct Case {
    std::string command;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"DIR > B.TXT", "File creation error\r\n"},
      {"DIR >> B.TXT", "File creation error\r\n"},
      {"DIR *.PRG  > FILETEMP.001", "File creation error\r\n"},
      {"DIR > LSUB\\OUT.TXT", "File creation error\r\n"},
      {"DEL LSUB\\X.PRG", "Access denied\r\n"},
      {"DEL LSUB\\*.PRG", "Access denied\r\n"},
      {"DEL W.PRG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Run(c.command), c.answer);
  }
  EXPECT_EQ(Contents("../" + outside.filename().string() + "/v.txt"), "outside");
  EXPECT_EQ(fs::directory_entry(outside / "sub" / "x.prg").file_size(), 7u);
  EXPECT_TRUE(fs::exists(outside / "w.prg")) << "the link goes, not its target";
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "W.PRG")));
  EXPECT_FALSE(fs::exists(outside / "new1"));
  EXPECT_FALSE(fs::exists(outside / "sub" / "OUT.TXT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 3) << "nothing made outside";

  // A wildcard deletion removes a matching link as itself.
  fs::create_symlink(outside / "w.prg", root_ / "W2.PRG");
  drive_.reset();
  EXPECT_EQ(Run("DEL W?.PRG"), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "W2.PRG")));
  EXPECT_TRUE(fs::exists(outside / "w.prg"));
}

// Only the last ">" of a line redirects: the finder's own at its end. What
// a file specification brings along, ">", ">>", "<" or "|", is part of the
// name, which matches no file.
TEST_F(InterpreterTest, OnlyTheLastRedirectionOfALineRedirects) {
  MakeFile("A.PRG", "program a");
  MakeFile("B.PRG", "program b");
  for (const std::string file_spec : {"*.PRG>A.PRG", "*.PRG>>B.PRG", "*.PRG<A.PRG", "*.PRG|DEL",
                                      "*.PRG>A.PRG>>B.PRG", ">A.PRG", "*.PRG>"}) {
    SCOPED_TRACE(file_spec);
    EXPECT_EQ(Run("DIR " + file_spec + "  > FILETEMP.001"), "");
    EXPECT_EQ(Contents("FILETEMP.001"), "File not found\r\n");
    EXPECT_EQ(Contents("A.PRG"), "program a");
    EXPECT_EQ(Contents("B.PRG"), "program b");
  }
  EXPECT_EQ(ListedNames(Run("DIR *.PRG")), (std::vector<std::string>{"A.PRG", "B.PRG"}));
  EXPECT_EQ(Run("DEL A.PRG>B.PRG"), "");
  EXPECT_EQ(Contents("B.PRG"), "") << "one redirection alone still redirects";
}

// Output that cannot all be written (a file-size limit stands in for a
// full disk) is taken away again: no listing cut short stays behind for
// the finder to read, the console says why, and the caller learns the
// host's reason.
TEST_F(InterpreterTest, OutputCutShortIsTakenAway) {
  for (int i = 0; i < 250; ++i) MakeFile("P" + std::to_string(1000 + i) + ".PRG", "x");
  MakeFile("ZZ.LST", "old");
  struct Case {
    std::string command;
    rlim_t limit;
    const char* file;
    bool stays;  // with its old contents
  };
  const std::vector<Case> cases = {
      {"DIR *.PRG  > FILETEMP.001", 4096, "FILETEMP.001", false},
      {"DIR *.PRG  > FILETEMP.001", 0, "FILETEMP.001", false},
      {"DIR *.PRG > ZZ.LST", 4096, "ZZ.LST", false},
      {"DIR *.PRG >> ZZ.LST", 4096, "ZZ.LST", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " within " + std::to_string(c.limit));
    if (c.stays) MakeFile("ZZ.LST", "old");
    const std::string seen = modscout::testing::InChildWithFileSizeLimit(c.limit, [&] {
      Drive drive(root_.string());
      RedirectionReport report;
      std::string console;
      RunBuiltInCommand(
          c.command, [&](std::string_view bytes) { console += bytes; }, drive, &report);
      return console + (report.unwritten == EFBIG ? "EFBIG" : std::to_string(report.unwritten));
    });
    EXPECT_EQ(seen, "Insufficient disk space\r\nEFBIG");
    EXPECT_EQ(Exists(c.file), c.stays);
    if (c.stays) {
      EXPECT_EQ(Contents(c.file), "old");
    }
  }
  // Without the limit the same listing is whole.
  drive_.reset();
  EXPECT_EQ(Run("DIR *.PRG  > FILETEMP.001"), "");
  EXPECT_EQ(ListedNames(Contents("FILETEMP.001")).size(), 250u);
}

// Where what was written cannot be taken away (a directory nobody but its
// owner may change, seen as another user), the caller is told.
TEST_F(InterpreterTest, OutputCutShortThatStaysIsReported) {
  for (int i = 0; i < 250; ++i) MakeFile("P" + std::to_string(1000 + i) + ".PRG", "x");
  MakeDirectory("locked");
  MakeFile("locked/OUT.LST", "old");
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root_ / "locked" / "OUT.LST").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((root_ / "locked").c_str(), 0555), 0);
  const std::string result = modscout::testing::InChildWithFileSizeLimit(4096, [&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return std::string("no other user");
    }
    Drive drive(root_.string());
    std::string console;
    const int error = RunBuiltInCommand(
        "DIR *.PRG > LOCKED\\OUT.LST", [&](std::string_view bytes) { console += bytes; }, drive);
    return (os::LeavesNoRoom(error) ? std::string("no room") : std::to_string(error)) + " " +
           console;
  });
  ::chmod((root_ / "locked").c_str(), 0755);
  EXPECT_EQ(result, "no room Insufficient disk space\r\n");
  EXPECT_EQ(fs::file_size(root_ / "locked" / "OUT.LST"), 4096u) << "the part that fitted stays";
}

// A redirection target that is no ordinary file (a FIFO, read or not, a
// device) cannot be made, and the command never waits for it.
TEST_F(InterpreterTest, RedirectionIntoASpecialFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((root_ / "FILETEMP.001").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((root_ / "READ.LST").c_str(), 0666), 0);
  const int reader = ::open((root_ / "READ.LST").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  MakeFile("A.PRG", "x");
  for (const std::string command :
       {"DIR *.PRG  > FILETEMP.001", "DIR *.PRG > READ.LST", "DIR *.PRG >> READ.LST"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), "File creation error\r\n");
  }
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing went into the FIFO";
  ::close(reader);
  EXPECT_TRUE(Exists("A.PRG"));
}

// A redirection target with other hard links is refused like a symbolic
// link, replaced or appended to: the file behind its other names stays.
TEST_F(InterpreterTest, RedirectionIntoAFileWithOtherHardLinksIsRefused) {
  MakeFile("A.PRG", "x");
  MakeFile("keep.dat", "kept");
  ASSERT_EQ(::link((root_ / "keep.dat").c_str(), (root_ / "OUT.LST").c_str()), 0);
  for (const std::string command : {"DIR *.PRG > OUT.LST", "DIR *.PRG >> OUT.LST"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), "File creation error\r\n");
  }
  EXPECT_EQ(Contents("keep.dat"), "kept");
  EXPECT_EQ(fs::hard_link_count(root_ / "OUT.LST"), 2u);
}

}  // namespace
}  // namespace modscout::dos

namespace modscout::dos {
namespace {

// Asked for a new file, a ">" target is only ever created: whatever stands
// under its name (a file, a link, dangling or not) refuses it untouched, and
// the caller learns the file it made.
TEST_F(InterpreterTest, RedirectionIntoANewFileOnly) {
  MakeFile("A.PRG", "x");
  MakeFile("OLD.LST", "old");
  ASSERT_EQ(::symlink("A.PRG", (root_ / "LINK.LST").c_str()), 0);
  ASSERT_EQ(::symlink("NOSUCH", (root_ / "DANGLING.LST").c_str()), 0);
  drive_ = std::make_unique<Drive>(root_.string());
  const auto run = [&](const std::string& command_line, RedirectionReport& report) {
    report.create_new = true;
    std::string console;
    RunBuiltInCommand(
        command_line, [&](std::string_view bytes) { console += bytes; }, *drive_, &report);
    return console;
  };
  for (const std::string target : {"OLD.LST", "LINK.LST", "DANGLING.LST"}) {
    SCOPED_TRACE(target);
    RedirectionReport report;
    EXPECT_EQ(run("DIR *.PRG > " + target, report), "File creation error\r\n");
    EXPECT_EQ(report.refused, EEXIST);
    EXPECT_FALSE(report.created.is_open());
  }
  EXPECT_EQ(Contents("OLD.LST"), "old");
  EXPECT_EQ(Contents("A.PRG"), "x");
  EXPECT_FALSE(Exists("NOSUCH"));

  RedirectionReport report;
  EXPECT_EQ(run("DIR *.PRG  > FILETEMP.001", report), "");
  EXPECT_EQ(report.refused, 0);
  EXPECT_EQ(report.target, "C:\\FILETEMP.001");
  // The file made, still open: the same file as the one of that name.
  os::FileIdentity created;
  ASSERT_TRUE(report.created.is_open());
  ASSERT_TRUE(report.created.Identify(created));
  struct stat made;
  ASSERT_EQ(::stat((root_ / "FILETEMP.001").c_str(), &made), 0);
  EXPECT_EQ(created.inode, static_cast<uint64_t>(made.st_ino));
  EXPECT_EQ(ListedNames(Contents("FILETEMP.001")), std::vector<std::string>{"A.PRG"});
}

TEST(IsLoneWord, NoBlankAndNothingToRedirect) {
  const std::pair<const char*, bool> cases[] = {
      {"A.TXT", true}, {"a.txt", true}, {"SUB\\X.TXT", true}, {"*.*", true},
      {"A<B|C", true}, {"", false},     {" A.TXT", false},    {"A.TXT ", false},
      {"A B", false},  {"A\tB", false}, {"A>B", false},       {">>A", false},
  };
  for (const auto& [name, lone] : cases) EXPECT_EQ(IsLoneWord(name), lone) << name;
}

// DEL of one word without the command line does what "DEL word" does: the
// same answer on the console and the same entries left, for names found and
// missing, wildcards, directories, aliases, paths and names refused; its
// storage serves every name in turn, as it does a run's deletes.
TEST_F(InterpreterTest, DeleteOfALoneWordIsTheDelCommand) {
  const char* const names[] = {
      "A.TXT",        "a.txt",         "NOSUCH.TXT", "*.PRG",        "SUB",    "SUB\\E.PRG",
      "SUB\\*.*",     "NOSUCH\\X.TXT", "D:X.TXT",    "X.TXT/P",      "*.*",    "LONGNA~1.TXT",
      "LONGNAME.TXT", "..\\A.TXT",     "A.TXT\\*.*", "????????.???", "B.TXT.", "C",
  };
  const auto entries = [](const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      found.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  LoneDeleteStorage storage;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string console[2];
    std::vector<std::string> left[2];
    for (const bool lone : {false, true}) {
      const std::string side = lone ? "lone" : "line";
      MakeDirectory(side);
      for (const char* file : {"a.txt", "b.txt", "c", "x.prg", "longname.txt", "sub/e.prg"}) {
        if (std::string(file).starts_with("sub/")) MakeDirectory(side + "/sub");
        MakeFile(side + "/" + file, "x");
      }
      Drive drive((root_ / side).string());
      const ConsoleWriter writer = [&](std::string_view bytes) { console[lone] += bytes; };
      if (lone) {
        DeleteLoneWord(name, writer, drive, storage);
      } else {
        RunBuiltInCommand(std::string("DEL ") + name, writer, drive);
      }
      left[lone] = entries(root_ / side);
      fs::remove_all(root_ / side);
    }
    EXPECT_EQ(console[1], console[0]);
    EXPECT_EQ(left[1], left[0]);
    if (std::string_view(name) == "A.TXT") {
      EXPECT_EQ(console[1], "");
      EXPECT_EQ(std::count(left[1].begin(), left[1].end(), "a.txt"), 0);
    }
    if (std::string_view(name) == "NOSUCH.TXT") {
      EXPECT_EQ(console[1], "File not found\r\n");
    }
  }
}

}  // namespace
}  // namespace modscout::dos
