#include "dos/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "os/file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace modscout::dos {
namespace {

namespace fs = std::filesystem;

const std::string kHeaderRoot =
    "\r\n Volume in drive C has no label\r\n Directory of  C:\\\r\n\r\n";

// Seconds since the epoch of a local date and time.
int64_t LocalTime(int year, int month, int day, int hour, int minute) {
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

class InterpreterTest : public testing::HostDirectoryTest {
 protected:
  void SetTime(const std::string& relative, int64_t mtime) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / relative).c_str(), times, 0), 0);
  }
  bool Exists(const std::string& relative) const { return fs::exists(root_ / relative); }

  // Runs a command line on a drive made now (so it sees the fixture) and
  // returns what reached the console.
  std::string Run(const std::string& command_line) {
    if (!drive_) drive_ = std::make_unique<DosFileSystem>(root_.string());
    std::string console;
    RunBuiltInCommand(
        command_line, [&](std::string_view bytes) { console += bytes; }, *drive_);
    return console;
  }

  // The names a listing shows, rebuilt from columns 1 to 12 of the lines
  // between its four header lines and its totals.
  static std::vector<std::string> ListedNames(const std::string& listing) {
    std::vector<std::string> names;
    size_t line_start = 0;
    for (int header_line = 0; header_line < 4; ++header_line) {
      const size_t end = listing.find("\r\n", line_start);
      if (end == std::string::npos) return names;
      line_start = end + 2;
    }
    while (true) {
      const size_t end = listing.find("\r\n", line_start);
      if (end == std::string::npos) break;
      const std::string line = listing.substr(line_start, end - line_start);
      line_start = end + 2;
      if (line.find("File(s)") != std::string::npos) break;
      std::string base = line.substr(0, 8);
      base.erase(base.find_last_not_of(' ') + 1);
      std::string extension = line.substr(9, 3);
      extension.erase(extension.find_last_not_of(' ') + 1);
      names.push_back(extension.empty() ? base : base + "." + extension);
    }
    return names;
  }

  // Checks the totals line, whose free space varies, and returns the
  // listing without it.
  static std::string WithoutTotals(const std::string& listing, int files) {
    const size_t start = listing.rfind("\r\n", listing.size() - 3) + 2;
    const std::string totals = listing.substr(start);
    char count[16];
    std::snprintf(count, sizeof count, "%9d", files);
    const std::string prefix = std::string(count) + " File(s) ";
    const std::string suffix = " bytes free\r\n";
    EXPECT_EQ(totals.compare(0, prefix.size(), prefix), 0) << totals;
    EXPECT_GE(totals.size(), prefix.size() + 9 + suffix.size()) << totals;
    EXPECT_EQ(totals.substr(totals.size() - suffix.size()), suffix) << totals;
    const std::string free =
        totals.substr(prefix.size(), totals.size() - prefix.size() - suffix.size());
    EXPECT_EQ(free.find_first_not_of(' '), free.find_first_of("0123456789")) << totals;
    EXPECT_EQ(free.find_first_not_of("0123456789", free.find_first_not_of(' ')), std::string::npos)
        << totals;
    return listing.substr(0, start);
  }

  std::unique_ptr<DosFileSystem> drive_;
};

class DirListingTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    MakeFile("custedit.prg", std::string(1234, 'x'));
    MakeFile("AB.PRG", std::string(120, 'x'));
    MakeFile("late.txt");
    MakeFile("longfilename.text", "12345");
    MakeDirectory("Sub");
    MakeFile("Sub/inner.prg", "1234567");
    SetTime("custedit.prg", LocalTime(1989, 3, 17, 16, 5));
    SetTime("AB.PRG", LocalTime(1989, 12, 1, 11, 59));
    SetTime("late.txt", LocalTime(1989, 1, 2, 0, 30));
    SetTime("longfilename.text", LocalTime(2003, 10, 9, 23, 1));
    SetTime("Sub/inner.prg", LocalTime(1990, 6, 30, 9, 0));
    SetTime("Sub", LocalTime(1989, 1, 1, 12, 0));
    SetTime(".", LocalTime(1988, 2, 29, 13, 45));
  }
};

TEST_F(DirListingTest, RootListingBytes) {
  const std::string listing = Run("DIR");
  EXPECT_EQ(WithoutTotals(listing, 5), kHeaderRoot +
                                           "AB       PRG      120  12-01-89  11:59a\r\n"
                                           "CUSTEDIT PRG     1234   3-17-89   4:05p\r\n"
                                           "LATE     TXT        0   1-02-89  12:30a\r\n"
                                           "LONGFI~1 TEX        5  10-09-03  11:01p\r\n"
                                           "SUB          <DIR>      1-01-89  12:00p\r\n");
}

TEST_F(DirListingTest, SubdirectoryListsDotEntriesFirst) {
  for (const std::string command : {"DIR SUB", "dir sub\\", "DIR \\Sub\\*.*", "DIR C:SUB\\."}) {
    const std::string listing = Run(command);
    EXPECT_EQ(WithoutTotals(listing, 3),
              "\r\n Volume in drive C has no label\r\n Directory of  C:\\SUB\r\n\r\n"
              ".            <DIR>      1-01-89  12:00p\r\n"
              "..           <DIR>      2-29-88   1:45p\r\n"
              "INNER    PRG        7   6-30-90   9:00a\r\n")
        << command;
  }
  // A pattern inside the subdirectory leaves the dot entries out.
  EXPECT_EQ(ListedNames(Run("DIR SUB\\*.PRG")), std::vector<std::string>{"INNER.PRG"});
}

TEST_F(DirListingTest, WideListingFiveNamesPerLine) {
  // Five names fill one line exactly: no empty line follows it.
  EXPECT_EQ(WithoutTotals(Run("DIR /W"), 5),
            kHeaderRoot +
                "AB       PRG    CUSTEDIT PRG    LATE     TXT    LONGFI~1 TEX    SUB         \r\n");
  drive_.reset();
  MakeFile("zz.z");
  const std::string listing = Run("DIR/w");
  EXPECT_EQ(WithoutTotals(listing, 6),
            kHeaderRoot +
                "AB       PRG    CUSTEDIT PRG    LATE     TXT    LONGFI~1 TEX    SUB         \r\n"
                "ZZ       Z  \r\n");
  EXPECT_EQ(WithoutTotals(Run("DIR *.PRG /P"), 2),
            kHeaderRoot +
                "AB       PRG      120  12-01-89  11:59a\r\n"
                "CUSTEDIT PRG     1234   3-17-89   4:05p\r\n");
}

TEST_F(DirListingTest, ShortAnswers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DIR /X", "Invalid switch - /X\r\n"},
      {"DIR *.PRG /W /Q", "Invalid switch - /Q\r\n"},
      {"DIR D:", "Invalid drive specification\r\n"},
      {"DIR a:\\*.*", "Invalid drive specification\r\n"},
      {"DIR NOSUCH\\*.*", "Path not found\r\n"},
      {"DIR NOSUCH\\ANY", "Path not found\r\n"},
      {"DIR LATE.TXT\\*.*", "Path not found\r\n"},
      {"DIR *.XYZ", "File not found\r\n"},
      {"DIR NOSUCH", "File not found\r\n"},
      {"DIR A<B", "File not found\r\n"},
      {"DIR \\..", "File not found\r\n"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(Run(command), answer) << command;
}

TEST_F(InterpreterTest, ListingLengthTellsWhetherAnythingMatched) {
  // Nothing matches: the listing file holds only the short answer.
  EXPECT_EQ(Run("DIR *.PRG  > FILETEMP.001"), "");
  EXPECT_EQ(Contents("FILETEMP.001"), "File not found\r\n");
  EXPECT_LT(fs::file_size(root_ / "FILETEMP.001"), 71u);

  // The shortest listings that name one entry are long enough.
  MakeFile("A");
  drive_.reset();
  for (const std::string command : {"DIR A  > FILETEMP.001", "DIR A /W > FILETEMP.001"}) {
    Run(command);
    EXPECT_GE(fs::file_size(root_ / "FILETEMP.001"), 71u) << command;
    EXPECT_EQ(ListedNames(Contents("FILETEMP.001")), std::vector<std::string>{"A"}) << command;
  }
}

TEST_F(InterpreterTest, ListingFileShowsInItsOwnListing) {
  Run("DIR *.*  > FILETEMP.001");
  const std::string listing = Contents("FILETEMP.001");
  EXPECT_GE(listing.size(), 71u);
  EXPECT_EQ(ListedNames(listing), std::vector<std::string>{"FILETEMP.001"});
  EXPECT_EQ(listing.substr(kHeaderRoot.size(), 21), "FILETEMP 001        0");
}

TEST_F(InterpreterTest, LongListingIsWrittenAsItGoes) {
  // About 80 KB of listing, ending with the file it is written into.
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    names.push_back("F" + std::to_string(1000 + i) + ".PRG");
    MakeFile(names.back(), std::string(i % 7, 'x'));
  }
  std::vector<size_t> pieces;
  if (!drive_) drive_ = std::make_unique<DosFileSystem>(root_.string());
  std::string console;
  RunBuiltInCommand(
      "DIR",
      [&](std::string_view bytes) {
        pieces.push_back(bytes.size());
        console += bytes;
      },
      *drive_);
  EXPECT_GT(pieces.size(), 1u);
  EXPECT_LT(*std::max_element(pieces.begin(), pieces.end()), 70000u);
  EXPECT_EQ(ListedNames(console), names);
  const std::string without_totals = WithoutTotals(console, 2000);

  // Redirected, the target is listed as it was opened, empty, however
  // much of the listing went into it before its line.
  EXPECT_EQ(Run("DIR > ZZ.LST"), "");
  const std::string listing = Contents("ZZ.LST");
  const std::string target_line = "ZZ       LST        0";
  const std::string with_target = WithoutTotals(listing, 2001);
  ASSERT_EQ(with_target.size(), without_totals.size() + 41);
  EXPECT_EQ(with_target.substr(0, without_totals.size()), without_totals);
  EXPECT_EQ(with_target.substr(without_totals.size(), target_line.size()), target_line);

  // Appended to, it shows the size it had before.
  Run("DIR ZZ.LST >> ZZ.LST");
  const std::string appended = Contents("ZZ.LST").substr(listing.size());
  const std::string size_before = std::to_string(listing.size());
  EXPECT_EQ(appended.substr(kHeaderRoot.size(), 21),
            "ZZ       LST" + std::string(9 - size_before.size(), ' ') + size_before);
}

TEST_F(InterpreterTest, WildcardsMatchPerField) {
  for (const char* name : {"AB.PRG", "ABC.PRG", "A.PRG", "AB", "AB.P", "ABCDEFGH.PRG", "X.TXT"}) {
    MakeFile(name);
  }
  MakeDirectory("D.PRG");
  using Names = std::vector<std::string>;
  const Names all = {"A.PRG", "AB", "AB.P", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG", "D.PRG", "X.TXT"};
  const std::vector<std::pair<std::string, Names>> cases = {
      {"", all},
      {"*", all},
      {"*.*", all},
      {"????????.???", all},
      {"*.PRG", {"A.PRG", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG", "D.PRG"}},
      {"*B.PRG", {"A.PRG", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG", "D.PRG"}},
      {"?.PRG", {"A.PRG", "D.PRG"}},
      {"A?.PRG", {"A.PRG", "AB.PRG"}},
      {"??.PRG", {"A.PRG", "AB.PRG", "D.PRG"}},
      {"A*", {"A.PRG", "AB", "AB.P", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG"}},
      {"AB", {"AB", "AB.P", "AB.PRG"}},
      {"AB.", {"AB"}},
      {"AB.P", {"AB.P"}},
      {"AB.P*", {"AB.P", "AB.PRG"}},
      {"*.P??", {"A.PRG", "AB.P", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG", "D.PRG"}},
      {"?B*.*", {"AB", "AB.P", "AB.PRG", "ABC.PRG", "ABCDEFGH.PRG"}},
      {"ab.prg", {"AB.PRG"}},
      {"ABCDEFGHIJ.PRGX", {"ABCDEFGH.PRG"}},
      {"*.", {"AB"}},
  };
  for (const auto& [pattern, expected] : cases) {
    EXPECT_EQ(ListedNames(Run("DIR " + pattern)), expected) << pattern;
  }
  EXPECT_EQ(Run("DIR Q*"), "File not found\r\n");
}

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
  EXPECT_EQ(Run("Del *.PRG"), "");
  EXPECT_FALSE(Exists("a.prg"));
  EXPECT_FALSE(Exists("b.prg"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_TRUE(Exists("prg"));
  EXPECT_TRUE(Exists("d.prg"));
  EXPECT_TRUE(Exists("sub/e.prg"));
  EXPECT_EQ(Run("DEL SUB\\?.PRG"), "");
  EXPECT_FALSE(Exists("sub/e.prg"));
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
      {"DEL /P X.TXT", "Invalid switch - /P\r\n"},
      {"DEL X.TXT\\*.*", "Path not found\r\n"},
      {"DEL ..\\X.TXT", "File not found\r\n"},
      // Every file at once would need an answer that nobody can give.
      {"DEL *.*", "Are you sure (Y/N)?N\r\n"},
      {"DEL ????????.???", "Are you sure (Y/N)?N\r\n"},
      {"DEL SUB", "Are you sure (Y/N)?N\r\n"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(Run(command), answer) << command;
  EXPECT_TRUE(Exists("x.txt"));
  EXPECT_TRUE(Exists("sub"));
}

TEST_F(InterpreterTest, DeleteKeepsTheDriveNamesCurrent) {
  MakeFile("longername.txt");
  Run("DEL LONGER~1.TXT");
  EXPECT_FALSE(Exists("longername.txt"));
  DosPath alias;
  ASSERT_EQ(ResolveDosName("LONGER~1.TXT", alias), NameError::kNone);
  const HostLocation location = drive_->Locate(alias);
  EXPECT_EQ(location.found, Found::kMissing);
  EXPECT_EQ(location.host_path, (root_ / "LONGER~1.TXT").string());
}

TEST_F(InterpreterTest, RedirectionCreatesReplacesAndAppends) {
  EXPECT_EQ(Run("DEL NOSUCH > out.txt"), "");
  EXPECT_TRUE(Exists("OUT.TXT"));  // created under its DOS name
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\n");
  DosPath out;
  ASSERT_EQ(ResolveDosName("OUT.TXT", out), NameError::kNone);
  EXPECT_EQ(drive_->Locate(out).found, Found::kFile);

  MakeFile("OUT.TXT", std::string(500, 'x'));
  Run("DEL NOSUCH>OUT.TXT");
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\n");

  Run("DEL NOSUCH >> OUT.TXT");
  Run("DEL NOSUCH>>OUT.TXT");
  EXPECT_EQ(Contents("OUT.TXT"), "File not found\r\nFile not found\r\nFile not found\r\n");
  Run("DEL OUT.TXT > OTHER.TXT");
  EXPECT_FALSE(Exists("OUT.TXT"));
  EXPECT_EQ(Contents("OTHER.TXT"), "");
}

TEST_F(InterpreterTest, RedirectionReplacesAnExistingHostFileInPlace) {
  MakeFile("listing.lst", "old contents that are longer than the answer");
  MakeFile("a.prg");
  Run("DIR > LISTING.LST *.PRG");
  EXPECT_FALSE(Exists("LISTING.LST"));
  EXPECT_EQ(ListedNames(Contents("listing.lst")), std::vector<std::string>{"A.PRG"});
}

TEST_F(InterpreterTest, RedirectionThatCannotBeMadeRunsNothing) {
  MakeFile("x.txt");
  MakeDirectory("sub");
  for (const std::string command : {"DEL X.TXT > NOSUCH\\OUT", "DEL X.TXT > D:OUT",
                                    "DEL X.TXT > SUB", "DEL X.TXT >", "DEL X.TXT > A|B"}) {
    EXPECT_EQ(Run(command), "File creation error\r\n") << command;
    EXPECT_TRUE(Exists("x.txt")) << command;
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
  for (const auto& [command, answer] : cases) EXPECT_EQ(Run(command), answer) << command;
  EXPECT_TRUE(Exists("victim"));
  EXPECT_TRUE(Exists("x.txt"));
}

// Nothing outside the drive is written, created or removed: a redirection
// target that is a symbolic link, or in a directory that is one, cannot be
// made, and a deletion removes a link, never what it names.
TEST_F(InterpreterTest, NoSymbolicLinkIsFollowedToWriteOrRemove) {
  const fs::path outside = root_.string() + "-outside";
  fs::create_directories(outside / "sub");
  std::ofstream(outside / "v.txt") << "outside";
  std::ofstream(outside / "w.prg") << "outside";
  std::ofstream(outside / "sub" / "x.prg") << "outside";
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
  for (const Case& c : cases) EXPECT_EQ(Run(c.command), c.answer) << c.command;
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
  fs::remove_all(outside);
}

// Only the last ">" of a line redirects: the finder's own at its end. What
// a file specification brings along, ">", ">>", "<" or "|", is part of the
// name, which matches no file.
TEST_F(InterpreterTest, OnlyTheLastRedirectionOfALineRedirects) {
  MakeFile("A.PRG", "program a");
  MakeFile("B.PRG", "program b");
  for (const std::string file_spec : {"*.PRG>A.PRG", "*.PRG>>B.PRG", "*.PRG<A.PRG", "*.PRG|DEL",
                                      "*.PRG>A.PRG>>B.PRG", ">A.PRG", "*.PRG>"}) {
    EXPECT_EQ(Run("DIR " + file_spec + "  > FILETEMP.001"), "") << file_spec;
    EXPECT_EQ(Contents("FILETEMP.001"), "File not found\r\n") << file_spec;
    EXPECT_EQ(Contents("A.PRG"), "program a") << file_spec;
    EXPECT_EQ(Contents("B.PRG"), "program b") << file_spec;
  }
  EXPECT_EQ(ListedNames(Run("DIR *.PRG")), (std::vector<std::string>{"A.PRG", "B.PRG"}));
  EXPECT_EQ(Run("DEL A.PRG>B.PRG"), "");
  EXPECT_EQ(Contents("B.PRG"), "") << "one redirection alone still redirects";
}

// Output that cannot all be written (a file-size limit stands in for a
// full disk) is taken away again: no listing cut short stays behind for
// the finder to read, and the console says why.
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
    drive_.reset();
    const std::string console =
        modscout::testing::InChildWithFileSizeLimit(c.limit, [&] { return Run(c.command); });
    EXPECT_EQ(console, "Insufficient disk space\r\n");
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
    DosFileSystem drive(root_.string());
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
    EXPECT_EQ(Run(command), "File creation error\r\n") << command;
  }
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing went into the FIFO";
  ::close(reader);
  EXPECT_TRUE(Exists("A.PRG"));
}

}  // namespace
}  // namespace modscout::dos
