/*
 * Checks DIR by running whole commands against files in a real host directory and comparing the
 * answers byte for byte. Most tests go through the fixture's Run and look at the returned text or
 * at the file the output was redirected into; two call RunBuiltInCommand directly, to see the
 * separate pieces of output or the ListedDirectory it fills in. The commands of a test share the
 * directory root_ and usually the drive drive_, so what one command leaves behind shows in the
 * next listing. File sizes and times are set before a listing is compared, since both are part of
 * the expected bytes.
 */
#include "dos/listing.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/interpreter_fixture.h"

namespace modscout::dos {
namespace {

// For tests that need a fixed set of files; those that name InterpreterTest instead start without
// these entries and make their own.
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
    // Set only after inner.prg exists, because creating a file in a directory renews the
    // directory's own time.
    SetTime("Sub", LocalTime(1989, 1, 1, 12, 0));
    // Last for the same reason: every entry made above renews the root's time, which shows as the
    // ".." line of SUB.
    SetTime(".", LocalTime(1988, 2, 29, 13, 45));
  }
};

TEST_F(DirListingTest, RootListingBytes) {
  const std::string listing = Run("DIR");
  // Entries come in name order, not in the order SetUp makes them. The long name appears as
  // LONGFI~1 with a blank extension field. Hours run on a twelve-hour clock: 16:05 gives 4:05p,
  // 0:30 gives 12:30a and 12:00 gives 12:00p.
  EXPECT_EQ(WithoutTotals(listing, 5), kHeaderRoot +
                                           "AB       PRG      120  12-01-89  11:59a\r\n"
                                           "CUSTEDIT PRG     1234   3-17-89   4:05p\r\n"
                                           "LATE     TXT        0   1-02-89  12:30a\r\n"
                                           "LONGFI~1            5  10-09-03  11:01p\r\n"
                                           "SUB          <DIR>      1-01-89  12:00p\r\n");
}

TEST_F(DirListingTest, SubdirectoryListsDotEntriesFirst) {
  // Four spellings of one directory must give the same bytes; a final "." adds no component, so
  // C:SUB\. is SUB again.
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

// DIR takes no switches: a slash is a character of the name, which no file
// has, not a switch and not a separator.
TEST_F(DirListingTest, SlashIsPartOfTheNameAndMatchesNothing) {
  // SUB/INNER.PRG exists on the host, and ResolveDosName takes a slash as a separator, so the
  // refusal has to come from DIR's own handling of the name. In the last case the slash does not
  // end the command word either, so the command itself is unknown.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DIR /W", "File not found\r\n"},
      {"DIR *.PRG/W", "File not found\r\n"},
      {"DIR *.prg/p", "File not found\r\n"},
      {"DIR /", "File not found\r\n"},
      {"DIR SUB/INNER.PRG", "File not found\r\n"},
      {"DIR SUB/", "File not found\r\n"},
      {"DIR SUB\\*.PRG/W", "File not found\r\n"},
      {"DIR C:/*.*", "File not found\r\n"},
      {"DIR/W", "Bad command or file name\r\n"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(Run(command), answer) << command;
  // The same names with a backslash, or without the slash, do list.
  EXPECT_EQ(ListedNames(Run("DIR SUB\\INNER.PRG")), std::vector<std::string>{"INNER.PRG"});
  EXPECT_EQ(ListedNames(Run("DIR *.PRG")), (std::vector<std::string>{"AB.PRG", "CUSTEDIT.PRG"}));
}

// Size fields right-aligned to nine places and wider when they must be;
// dates and times at the edges of their fields.
TEST_F(InterpreterTest, EntryLinesAtFieldEdges) {
  struct Case {
    std::string name;
    uintmax_t size;
    int64_t mtime;
    std::string line;
  };
  // Keep these in name order, since the expected text is built in this order. The sizes of E4 and
  // E5 have ten and eleven digits: they start in the same column as the nine digits of E3 and push
  // the date to the right. E5 also exceeds 32 bits, and its year 2100 shows as 00.
  const std::vector<Case> cases = {
      {"E0", 0, LocalTime(1999, 12, 31, 23, 59), "E0                  0  12-31-99  11:59p"},
      {"E1", 999, LocalTime(2000, 1, 1, 0, 0), "E1                999   1-01-00  12:00a"},
      {"E2", 1000, LocalTime(2009, 10, 1, 12, 0), "E2               1000  10-01-09  12:00p"},
      {"E3", 999999999, LocalTime(1980, 1, 1, 0, 59), "E3          999999999   1-01-80  12:59a"},
      {"E4", 1000000000, LocalTime(2038, 1, 19, 3, 14), "E4          1000000000   1-19-38   3:14a"},
      {"E5", 12345678901, LocalTime(2100, 2, 28, 13, 7),
       "E5          12345678901   2-28-00   1:07p"},
      {"E6", 7, LocalTime(2001, 9, 9, 11, 0), "E6                  7   9-09-01  11:00a"},
  };
  std::string expected = kHeaderRoot;
  for (const Case& c : cases) {
    MakeFile(c.name);
    fs::resize_file(root_ / c.name, c.size);  // sparse: no blocks taken
    // After the resize, which would otherwise renew the time.
    SetTime(c.name, c.mtime);
    expected += c.line + "\r\n";
  }
  EXPECT_EQ(WithoutTotals(Run("DIR E*"), static_cast<int>(cases.size())), expected);
}

TEST_F(DirListingTest, ShortAnswers) {
  // A missing directory before the last separator is a path error, and so is a file standing in
  // its place, as LATE.TXT does; a missing last component is only a file not found. ResolveDosName
  // refuses A<B for its character and \.. for climbing above the root, and both get the same
  // answer as no match.
  const std::vector<std::pair<std::string, std::string>> cases = {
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

// A listing of another directory than the root is told, with the name that
// lists the same entries from within it; one of the root, or one that
// answers a message instead, is not.
TEST_F(DirListingTest, AListingOfAnotherDirectoryIsTold) {
  MakeDirectory("Sub/Deeper");
  const std::string sub = (root_ / "Sub").string();
  // Each case holds the command, the DOS path in capitals, the host path in the host's own
  // spelling, and the name as seen from inside the directory. That name keeps its typed letters,
  // as in* shows, but a pattern that selects everything becomes *.*. SUB\..\*.PRG resolves back to
  // the root, so nothing is told.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      {"DIR SUB\\*.PRG", "C:\\SUB", sub, "*.PRG"},
      {"DIR sub\\in*  > FILETEMP.001", "C:\\SUB", sub, "in*"},
      {"DIR SUB", "C:\\SUB", sub, "*.*"},
      {"DIR SUB\\", "C:\\SUB", sub, "*.*"},
      {"DIR C:SUB\\.", "C:\\SUB", sub, "*.*"},
      {"DIR \\SUB\\????????.???", "C:\\SUB", sub, "*.*"},
      {"DIR SUB\\INNER", "C:\\SUB", sub, "INNER"},
      {"DIR SUB\\DEEPER\\*.PRG", "C:\\SUB\\DEEPER", sub + "/Deeper", "*.PRG"},
      {"DIR SUB\\*.XYZ", "C:\\SUB", sub, "*.XYZ"},  // listed, though nothing matches
      {"DIR", "", "", ""},
      {"DIR *.PRG", "", "", ""},
      {"DIR \\*.PRG", "", "", ""},
      {"DIR C:\\", "", "", ""},
      {"DIR SUB\\..\\*.PRG", "", "", ""},
      {"DIR NOSUCH\\*.PRG", "", "", ""},
      {"DIR SUB/*.PRG", "", "", ""},
      {"DEL SUB\\*.XYZ", "", "", ""},
  };
  Drive drive(root_.string());
  for (const auto& [command, path, host_path, name_within] : cases) {
    // New for each case, so that an answer left from the case before cannot pass for this one.
    ListedDirectory listed;
    RunBuiltInCommand(
        command, [](std::string_view) {}, drive, nullptr, &listed);
    // Text() gives "C:\" for a path without components, so the untold case is mapped to an empty
    // string here.
    EXPECT_EQ(listed.path.components.empty() ? "" : listed.path.Text(), path) << command;
    EXPECT_EQ(listed.host_path, host_path) << command;
    EXPECT_EQ(listed.name_within, name_within) << command;
    // One case redirects into this file; for the others there is nothing to remove, which is no
    // error.
    fs::remove(root_ / "FILETEMP.001");
  }
}

TEST_F(InterpreterTest, ListingLengthTellsWhetherAnythingMatched) {
  // Nothing matches: the listing file holds only the short answer.
  EXPECT_EQ(Run("DIR *.PRG  > FILETEMP.001"), "");
  EXPECT_EQ(Contents("FILETEMP.001"), "File not found\r\n");
  // BuildCandidateList takes a listing file shorter than 71 bytes to mean that nothing matched.
  // This answer has 16 bytes; a change to the texts of DIR must keep it below that limit and a
  // listing with one entry at or above it.
  EXPECT_LT(fs::file_size(root_ / "FILETEMP.001"), 71u);

  // A file specification holding a slash matches nothing, however many
  // files the name before the slash would match.
  MakeFile("A.PRG");
  // The next command gets a drive made after A.PRG was created.
  drive_.reset();
  EXPECT_EQ(Run("DIR *.PRG/W  > FILETEMP.001"), "");
  EXPECT_EQ(Contents("FILETEMP.001"), "File not found\r\n");
  ::unlink((root_ / "A.PRG").c_str());

  // The shortest listing that names one entry is long enough.
  MakeFile("A");
  drive_.reset();
  // A.PRG has to be gone by now: a pattern without a dot matches any extension, so DIR A would
  // list it as well.
  Run("DIR A  > FILETEMP.001");
  EXPECT_GE(fs::file_size(root_ / "FILETEMP.001"), 71u);
  EXPECT_EQ(ListedNames(Contents("FILETEMP.001")), std::vector<std::string>{"A"});
}

TEST_F(InterpreterTest, ListingFileShowsInItsOwnListing) {
  Run("DIR *.*  > FILETEMP.001");
  const std::string listing = Contents("FILETEMP.001");
  EXPECT_GE(listing.size(), 71u);
  EXPECT_EQ(ListedNames(listing), std::vector<std::string>{"FILETEMP.001"});
  // The target is opened before the directory is listed, so it appears with size 0. The 21
  // characters are the base name (8), a blank, the extension (3) and the size (9); the date and
  // time after them depend on when the test runs.
  EXPECT_EQ(listing.substr(kHeaderRoot.size(), 21), "FILETEMP 001        0");
}

TEST_F(InterpreterTest, LongListingIsWrittenAsItGoes) {
  // About 80 KB of listing, ending with the file it is written into.
  std::vector<std::string> names;
  // Numbers from 1000 to 2999 all have four digits, so name order is also the order of creation.
  for (int i = 0; i < 2000; ++i) {
    names.push_back("F" + std::to_string(1000 + i) + ".PRG");
    MakeFile(names.back(), std::string(i % 7, 'x'));
  }
  std::vector<size_t> pieces;
  if (!drive_) drive_ = std::make_unique<Drive>(root_.string());
  std::string console;
  // Called directly because the test needs the size of each piece handed to the output, not just
  // the joined text.
  RunBuiltInCommand(
      "DIR",
      [&](std::string_view bytes) {
        pieces.push_back(bytes.size());
        console += bytes;
      },
      *drive_);
  EXPECT_GT(pieces.size(), 1u);
  // The 2000 entry lines of 41 bytes come to 82,000 bytes, so a listing gathered whole and written
  // at once would fail here.
  EXPECT_LT(*std::max_element(pieces.begin(), pieces.end()), 70000u);
  EXPECT_EQ(ListedNames(console), names);
  const std::string without_totals = WithoutTotals(console, 2000);

  // Redirected, the target is listed as it was opened, empty, however
  // much of the listing went into it before its line.
  EXPECT_EQ(Run("DIR > ZZ.LST"), "");
  const std::string listing = Contents("ZZ.LST");
  const std::string target_line = "ZZ       LST        0";
  const std::string with_target = WithoutTotals(listing, 2001);
  // One more entry line: 12 characters of name, 9 of size, two blanks, 8 of date, two blanks, 6 of
  // time and the line end make 41. It asserts because the comparisons below cut the text at these
  // positions.
  ASSERT_EQ(with_target.size(), without_totals.size() + 41);
  EXPECT_EQ(with_target.substr(0, without_totals.size()), without_totals);
  EXPECT_EQ(with_target.substr(without_totals.size(), target_line.size()), target_line);

  // Appended to, it shows the size it had before.
  Run("DIR ZZ.LST >> ZZ.LST");
  // Appending leaves the first listing in place, so the new one starts right at its old length.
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

}  // namespace
}  // namespace modscout::dos
