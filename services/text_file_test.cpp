/*
 * Drives the numbered channels against real files in a scratch directory and compares what the
 * host sees with what went through the channels. RaisedBy turns a raised error into its number, 0
 * for none, so tables can state the outcome of each call. Tests that make directories, links or
 * pipes directly on the host usually follow with NoteHostEntry; the one about another program's
 * entries leaves it out. Output is held back before it reaches the file, so a test must ask for
 * the length or close the channel before it looks for new bytes. Disk-full cases run in a child
 * process under a file-size limit.
 */
#include "services/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "services/channel_test_support.h"
#include "services/drive.h"
#include "services/file_read_ahead.h"
#include "services/test_support.h"
#include "services/user_notes.h"
#include "tests/support/file_size_limit.h"

namespace modscout {
namespace {

using namespace testing;
using namespace std::string_literals;

// The tests run in a fresh directory, which is drive C: for the program.
[[maybe_unused]] const auto* const scratch =
    ::testing::AddGlobalTestEnvironment(new testing::ScratchDirectory("text_file_test"));

TEST_F(TextFileTest, WrittenBytesReachTheFileUnchanged) {
  std::string every_byte;
  // Includes CR, LF and 0x1A, which mean something to a text reader; on output they must pass
  // through like the rest.
  for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);
  const Text long_line(300, 'L');
  OpenOutput("WRITTEN.TXT", 3);
  WriteText(3, "Line Number");
  WriteText(3, " 40 ");
  // An empty line adds only CR LF, which here ends the line built up by the two WriteText calls.
  WriteLine(3, "");
  WriteText(3, "");
  WriteLine(3, long_line);
  WriteLine(3, every_byte);
  // The rows add 1,690 bytes to the 577 before them, so the output runs over several 512-byte
  // blocks and a byte lost or doubled at a block border would show.
  for (int i = 0; i < 200; ++i) WriteLine(3, "row " + std::to_string(i));
  CloseChannel(3);

  std::string expected = "Line Number 40 \r\n" + long_line + "\r\n" + every_byte + "\r\n";
  for (int i = 0; i < 200; ++i) expected += "row " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadHostFile("WRITTEN.TXT"), expected);
}

TEST_F(TextFileTest, OutputReplacesAnExistingFileAtTheFirstPass) {
  WriteHostFile("REPLACE.TXT", std::string(2000, 'o'));
  OpenOutput("REPLACE.TXT", 3);
  WriteText(3, std::string(400, 'a'));
  // 400 + 112 fills the first 512-byte block exactly; only the next byte would go beyond it.
  WriteText(3, std::string(112, 'a'));
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), std::string(2000, 'o')) << "a full block is still held";
  WriteText(3, "b");
  WriteText(3, std::string(300, 'c'));
  // With the line end this makes 513 + 300 + 232 = 1,045 bytes, past the second block border at
  // 1,024, and still the old file stands.
  WriteLine(3, std::string(230, 'd'));
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), std::string(2000, 'o'))
      << "the passes of full blocks are held back until the length is asked";
  const std::string expected =
      std::string(512, 'a') + "b" + std::string(300, 'c') + std::string(230, 'd') + "\r\n";
  ASSERT_EQ(expected.size(), 1045u);
  // Asking for the length passes the held bytes on, so the 2,000 old bytes give way to the 1,045
  // new ones. Asking again changes nothing, and writing can go on after it.
  EXPECT_EQ(FileLength(3), 1045);
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), expected);
  EXPECT_EQ(FileLength(3), 1045);
  WriteLine(3, "more");
  CloseChannel(3);
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), expected + "more\r\n");
}

TEST_F(TextFileTest, OutputClosedUnwrittenLeavesTheFileEmpty) {
  WriteHostFile("EMPTIED.TXT", "old contents\r\n");
  OpenOutput("EMPTIED.TXT", 3);
  EXPECT_EQ(ReadHostFile("EMPTIED.TXT"), "old contents\r\n");
  // The old contents go at the first pass even when nothing was written, and closing makes that
  // pass. FileLength does the same in the second half of the test while the channel is still open.
  CloseChannel(3);
  EXPECT_EQ(ReadHostFile("EMPTIED.TXT"), "");

  WriteHostFile("MEASURED.TXT", "old contents\r\n");
  OpenOutput("MEASURED.TXT", 3);
  EXPECT_EQ(FileLength(3), 0);
  EXPECT_EQ(ReadHostFile("MEASURED.TXT"), "");
}

TEST_F(TextFileTest, OutputOnAMissingFileCreatesIt) {
  RemoveHostEntry("CREATED.TXT");
  OpenOutput("created.txt", 2);
  // A missing file appears at the open itself, under the name in capitals, whereas the contents of
  // an existing one are left alone until the first pass.
  EXPECT_TRUE(std::filesystem::exists("CREATED.TXT"));
  WriteLine(2, "hello");
  CloseChannel(2);
  EXPECT_EQ(ReadHostFile("CREATED.TXT"), "hello\r\n");
  OpenInput("CREATED.TXT", 2);
  EXPECT_EQ(ReadAllLines(2), std::vector<Text>{"hello"});
}

// Entries another program made after the drive's names were first looked at
// (the command interpreter's listing file, for one).
TEST_F(TextFileTest, EntriesMadeByAnotherProgramAreSeen) {
  WriteHostFile("KNOWN.TXT", "");
  OpenInput("KNOWN.TXT", 1);  // the root's names are surely known by now
  CloseChannel(1);
  RemoveHostEntry("LATE.TXT");
  RemoveHostEntry("LATEDIR");
  // Written with a plain stream instead of WriteHostFile, and with no NoteHostEntry after it, so
  // the drive has to discover the entry by itself.
  std::ofstream("LATE.TXT", std::ios::binary) << "late\r\n";
  OpenInput("LATE.TXT", 1);
  EXPECT_EQ(ReadAllLines(1), std::vector<Text>{"late"});
  CloseChannel(1);
  OpenOutput("LATE.TXT", 1);
  EXPECT_EQ(ReadHostFile("LATE.TXT"), "late\r\n") << "kept until the first pass";
  WriteText(1, "new");
  CloseChannel(1);
  EXPECT_EQ(ReadHostFile("LATE.TXT"), "new");

  ASSERT_TRUE(std::filesystem::create_directory("LATEDIR"));
  // The late directory must be found as well: error 75 shows it was recognised, where an unseen
  // name would count as a missing file.
  EXPECT_EQ(RaisedBy([] { OpenInput("LATEDIR", 1); }), 75);
  EXPECT_EQ(RaisedBy([] { OpenOutput("LATEDIR", 1); }), 75);
}

TEST_F(TextFileTest, FileLengthOfAnInputChannelIsTheStoredSize) {
  // The literal is split because B is a hexadecimal digit and would otherwise be taken into the
  // \x1A escape.
  WriteHostFile("MARKED.TXT",
                "A\r\n\x1A"
                "B\r\n");
  OpenInput("MARKED.TXT", 1);
  // Seven stored bytes: A, CR, LF, 0x1A, B, CR, LF. The length counts them all, wherever reading
  // stands, yet after the first line the channel is at its end, because 0x1A ends the text for the
  // reader.
  EXPECT_EQ(FileLength(1), 7);
  EXPECT_EQ(ReadLine(1), "A");
  EXPECT_EQ(FileLength(1), 7);
  EXPECT_TRUE(AtEnd(1));
}

TEST_F(TextFileTest, CloseAllPassesHeldBytesAndFreesEveryChannel) {
  WriteHostFile("SOURCE.TXT", "x\r\n");
  OpenInput("SOURCE.TXT", 1);
  OpenOutput("FIRST.TXT", 2);
  // 255 is the highest channel number, so closing must cover the whole range and not just the low
  // numbers in common use.
  OpenOutput("SECOND.TXT", 255);
  WriteLine(2, "one");
  WriteText(255, "two");
  CloseAll();
  EXPECT_EQ(ReadHostFile("FIRST.TXT"), "one\r\n");
  EXPECT_EQ(ReadHostFile("SECOND.TXT"), "two");
  // Error 52 on each number shows that it is free again, and the open that follows shows that both
  // number 1 and FIRST.TXT can be used anew.
  for (int channel : {1, 2, 255}) EXPECT_EQ(RaisedBy([&] { FileLength(channel); }), 52);
  EXPECT_EQ(RaisedBy([] { OpenOutput("FIRST.TXT", 1); }), 0);
}

TEST_F(TextFileTest, SharingRuleComparesResolvedPaths) {
  WriteHostFile("SHARED.TXT", "line\r\n");
  OpenInput("SHARED.TXT", 1);
  // Several input channels may share a file. Case, slash direction, drive letter and ".." are
  // resolved before paths are compared, so all these spellings name the same file.
  EXPECT_EQ(RaisedBy([] { OpenInput("c:\\shared.txt", 2); }), 0);
  EXPECT_EQ(RaisedBy([] { OpenInput("./SUB/../Shared.Txt", 4); }), 0);
  EXPECT_EQ(ReadLine(2), "line");
  EXPECT_EQ(ReadLine(1), "line") << "each input channel reads on its own";
  // Output needs the file to itself: while input channels hold it, each spelling meets error 55.
  for (const char* spelling : {"SHARED.TXT", "shared.txt", "C:/SHARED.TXT", ".\\shared.TXT"}) {
    EXPECT_EQ(RaisedBy([&] { OpenOutput(spelling, 3); }), 55) << spelling;
  }
  OpenOutput("WRITING.TXT", 3);
  EXPECT_EQ(RaisedBy([] { OpenOutput("writing.txt", 5); }), 55);
  EXPECT_EQ(RaisedBy([] { OpenInput("SHARED.TXT", 3); }), 55) << "number in use";
  EXPECT_EQ(RaisedBy([] { OpenOutput("OTHER.TXT", 1); }), 55) << "number in use";
  // All three input channels must be closed before the file can be opened for output; one left
  // open would still give error 55.
  CloseChannel(1);
  CloseChannel(2);
  CloseChannel(4);
  EXPECT_EQ(RaisedBy([] { OpenOutput("SHARED.TXT", 1); }), 0);
}

TEST_F(TextFileTest, OpenFailuresRaiseTheirErrors) {
  WriteHostFile("PLAIN.TXT", "x");
  RemoveHostEntry("MISSING.TXT");
  std::filesystem::create_directory("ADIR");
  NoteHostEntry("ADIR");
  std::string deep_path;  // resolves to more than 129 characters
  // Fifteen parts of nine characters and the name make 140 characters, well over the limit.
  for (int i = 0; i < 15; ++i) deep_path += "ABCDEFGH\\";
  deep_path += "X.TXT";
  struct Case {
    std::string name;
    int channel;
    int input_error;
    int output_error;
  };
  // A missing file is error 53 for input but no error for output, which creates it. A missing
  // directory, or a plain file used as one, is 76 for both. Channel numbers outside 1 to 255 give
  // 52, as does an empty name.
  const std::vector<Case> cases = {
      {"MISSING.TXT", 1, 53, 0},
      {"NODIR\\X.TXT", 1, 76, 76},
      {"PLAIN.TXT\\X.TXT", 1, 76, 76},
      {"ADIR", 1, 75, 75},
      {"\\", 1, 75, 75},
      {"C:\\ADIR\\..\\ADIR", 1, 75, 75},
      {"A*.TXT", 1, 64, 64},
      {"A?B.TXT", 1, 64, 64},
      {"A+B.TXT", 1, 64, 64},
      {"A|B.TXT", 1, 64, 64},
      {"A\x01"
       "B.TXT",
       1, 64, 64},
      {"..\\X.TXT", 1, 64, 64},
      {deep_path, 1, 64, 64},
      {"D:X.TXT", 1, 68, 68},
      {"", 1, 52, 52},
      {"PLAIN.TXT", 0, 52, 52},
      {"PLAIN.TXT", 256, 52, 52},
      {"PLAIN.TXT", -1, 52, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Printable(c.name) << " on " << c.channel);
    EXPECT_EQ(RaisedBy([&] { OpenInput(c.name, c.channel); }), c.input_error);
    // Frees the number when the open succeeded; otherwise the next open on it would meet error 55
    // instead of the error under test.
    CloseAll();
    EXPECT_EQ(RaisedBy([&] { OpenOutput(c.name, c.channel); }), c.output_error);
    CloseAll();
  }
  EXPECT_EQ(RaisedBy([] { FileLength(1); }), 52) << "a failed open leaves the number free";
}

// No write permission for anyone: refused even where the host would let the
// super-user write.
TEST_F(TextFileTest, ReadOnlyFileRefusesOutput) {
  RemoveHostEntry("LOCKED.TXT");
  WriteHostFile("LOCKED.TXT", "keep");
  ASSERT_EQ(::chmod("LOCKED.TXT", 0444), 0);
  // The refusal comes at the open and not at the first pass, so the contents are never at risk,
  // and the same file still opens for input.
  EXPECT_EQ(RaisedBy([] { OpenOutput("LOCKED.TXT", 1); }), 75);
  EXPECT_EQ(RaisedBy([] { OpenInput("LOCKED.TXT", 1); }), 0);
  EXPECT_EQ(ReadHostFile("LOCKED.TXT"), "keep");
}

TEST_F(TextFileTest, ChannelMisuseRaisesTheirErrors) {
  WriteHostFile("IN.TXT", "only\r\n");
  OpenInput("IN.TXT", 1);
  OpenOutput("OUT.TXT", 2);
  struct Case {
    const char* what;
    void (*call)();
    int error;
  };
  // Closing a free number is no error, but closing a number out of range is. On an output channel
  // the two reading calls differ: AtEnd gives 54, ReadLine 62.
  const std::vector<Case> cases = {
      {"ReadLine on a free number", [] { ReadLine(9); }, 52},
      {"AtEnd on a free number", [] { AtEnd(9); }, 52},
      {"WriteText on a free number", [] { WriteText(9, "x"); }, 52},
      {"WriteLine on a free number", [] { WriteLine(9, "x"); }, 52},
      {"FileLength on a free number", [] { FileLength(9); }, 52},
      {"ReadLine out of range", [] { ReadLine(0); }, 52},
      {"AtEnd out of range", [] { AtEnd(256); }, 52},
      {"FileLength out of range", [] { FileLength(-3); }, 52},
      {"CloseChannel out of range", [] { CloseChannel(256); }, 52},
      {"CloseChannel on a free number", [] { CloseChannel(9); }, 0},
      {"AtEnd on output", [] { AtEnd(2); }, 54},
      {"WriteText on input", [] { WriteText(1, "x"); }, 54},
      {"WriteLine on input", [] { WriteLine(1, "x"); }, 54},
      {"ReadLine on output", [] { ReadLine(2); }, 62},
  };
  for (const Case& c : cases) EXPECT_EQ(RaisedBy(c.call), c.error) << c.what;
  // The refused write and the other misuses must not have moved the reading position, so the only
  // line is still there; the read after it meets the end with 62.
  EXPECT_EQ(ReadLine(1), "only") << "misuse leaves the channels as they were";
  EXPECT_EQ(RaisedBy([] { ReadLine(1); }), 62);
  EXPECT_TRUE(AtEnd(1));
  WriteText(2, "fine");
  CloseChannel(2);
  EXPECT_EQ(ReadHostFile("OUT.TXT"), "fine");
}

// A file-size limit stands in for a full disk.
TEST_F(TextFileTest, DiskFullClosesTheChannelBeforeRaising) {
  RemoveHostEntry("FULL.DAT");
  struct Case {
    const char* what;
    void (*fail)();
  };
  // Each case fails at a different moment at which held bytes are passed on. In the first, 513
  // bytes go past a full block, but the pass waits until the length is asked for.
  const std::vector<Case> cases = {
      {"write past a full block, then the length",
       [] {
         WriteText(5, std::string(513, 'z'));
         FileLength(5);
       }},
      {"FileLength",
       [] {
         WriteLine(5, "held");
         FileLength(5);
       }},
      {"close",
       [] {
         WriteLine(5, "held");
         CloseChannel(5);
       }},
      {"CloseAll",
       [] {
         WriteLine(5, "held");
         CloseAll();
       }},
  };
  // Each case gives the error it raised and what a later write on the
  // number raised.
  const std::string results = testing::InChildWithFileSizeLimit(0, [&] {
    std::string seen;
    for (const Case& c : cases) {
      seen += c.what;
      seen += ": " + std::to_string(RaisedBy([] { OpenOutput("FULL.DAT", 5); }));
      seen += " " + std::to_string(RaisedBy(c.fail));
      seen += " " + std::to_string(RaisedBy([] { WriteText(5, "x"); })) + "\n";
    }
    return seen;
  });
  // Read as open, failure, later write: the open works, the full disk is error 61, and 52 shows
  // that the channel was already closed when the error was raised.
  EXPECT_EQ(results,
            "write past a full block, then the length: 0 61 52\n"
            "FileLength: 0 61 52\n"
            "close: 0 61 52\n"
            "CloseAll: 0 61 52\n");

  // The bytes that the disk took stay in the file.
  const std::string partly = testing::InChildWithFileSizeLimit(100, [] {
    return std::to_string(RaisedBy([] {
      OpenOutput("FULL.DAT", 5);
      // 600 bytes against a limit of 100: the close raises 61, but the first 100 bytes have
      // reached the file and are not taken back.
      WriteText(5, std::string(600, 'y'));
      CloseChannel(5);
    }));
  });
  EXPECT_EQ(partly, "61");
  EXPECT_EQ(ReadHostFile("FULL.DAT"), std::string(100, 'y'));
}

// Nothing outside the drive is written: a symbolic link, or a directory of
// the path that is one, refuses output. A FIFO or device refuses it too,
// at once. Reading through a link stays allowed; a FIFO is read as a
// stream, an empty one when nobody writes it.
TEST_F(TextFileTest, OutputGoesOnlyIntoOrdinaryFilesOfTheDrive) {
  const std::string outside = ::testing::TempDir() + "text_file_test_outside";
  std::filesystem::remove_all(outside);
  std::filesystem::create_directories(outside + "/sub");
  std::ofstream(outside + "/v.txt", std::ios::binary) << "outside\r\n";
  // Each link tempts output in its own way: to overwrite a file outside, to create one through a
  // link without a target, to write to a device, or to create a file in a directory reached by a
  // link.
  const std::vector<std::pair<std::string, std::string>> links = {
      {"B.TXT", outside + "/v.txt"},
      {"DANGLING.001", outside + "/new.txt"},
      {"NULL.DAT", "/dev/null"},
      {"LINKSUB", outside + "/sub"},
  };
  for (const auto& [name, target] : links) {
    RemoveHostEntry(name);
    std::filesystem::create_symlink(target, name);
    NoteHostEntry(name);
  }
  RemoveHostEntry("PIPE.PRG");
  ASSERT_EQ(::mkfifo("PIPE.PRG", 0666), 0);
  NoteHostEntry("PIPE.PRG");
  // The pipe has no reader, so an ordinary open for writing would wait for one; the refusal must
  // come without that wait.
  for (const char* name : {"B.TXT", "DANGLING.001", "NULL.DAT", "LINKSUB\\NEW.TXT", "PIPE.PRG"}) {
    EXPECT_EQ(RaisedBy([&] { OpenOutput(name, 1); }), 75) << name;
    CloseAll();
  }
  // The error alone is not enough: the outside file must be unchanged and neither new file may
  // exist.
  EXPECT_EQ(ReadHostFile(outside + "/v.txt"), "outside\r\n");
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/sub/NEW.TXT"));

  OpenInput("B.TXT", 1);
  EXPECT_EQ(ReadAllLines(1), std::vector<Text>{"outside"});
  OpenInput("PIPE.PRG", 2);
  // Nobody writes to the pipe, so the open must not wait for a writer, and the channel is at its
  // end at once.
  EXPECT_TRUE(AtEnd(2));
  EXPECT_EQ(RaisedBy([] { OpenInput("NULL.DAT", 3); }), 75);
  CloseAll();
  std::filesystem::remove_all(outside);
}

// The facts noted for the user on the way: program files with Linux line
// ends, and the file and system reason of a failing host call.
TEST_F(TextFileTest, NotesForTheUserNameTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    int error;         // raised while reading it all
    const char* note;  // the start of the notes, "" for none
  };
  // One line end of LF alone is enough for the note, but a missing last line end is not, and
  // LF.TXT gets none because it is no program file. In BIG.PRG each half has 20,000 characters and
  // would fit, but LF alone does not end a line: 20,000 + 1 + 20,000 exceeds 32,767 and raises
  // error 5.
  const Case cases[] = {
      {"LF.PRG", "*\\ A       02\nb\nc\n", 0,
       "modscout: LF.PRG: lines end in LF alone, not CR LF\n"},
      {"CRLF.PRG", "a\r\nb\r\n", 0, ""},
      {"NOEND.PRG", "a\r\nb", 0, ""},
      {"LFLAST.PRG", "a\r\nb\n", 0, "modscout: LFLAST.PRG: lines end in LF alone"},
      {"LF.TXT", "a\nb\n", 0, ""},  // not a program file
      {"BIG.PRG", std::string(20000, 'x') + "\n" + std::string(20000, 'y') + "\n", 5,
       "modscout: BIG.PRG: lines end in LF alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notes collect over the run, so they are cleared to let each case see only its own.
    ForgetUserNotes();
    WriteHostFile(c.name, c.bytes);
    OpenInput(c.name, 1);
    EXPECT_EQ(RaisedBy([] { ReadAllLines(1); }), c.error);
    CloseChannel(1);
    EXPECT_EQ(UserNotesText().substr(0, std::string(c.note).size()), c.note);
    // The comparison above looks only at the start of the notes, and an empty start matches
    // everything; a case without a note therefore needs the whole text to be empty.
    if (*c.note == '\0') {
      EXPECT_EQ(UserNotesText(), "");
    }
  }

  ForgetUserNotes();
  RemoveHostEntry("DIR.PRG");
  std::filesystem::create_directory("DIR.PRG");
  NoteHostEntry("DIR.PRG");
  EXPECT_EQ(RaisedBy([] { OpenInput("DIR.PRG", 1); }), 75);
  // The note has both the file and the host's own reason, which error number 75 alone would not
  // tell.
  EXPECT_EQ(UserNotesText(), "modscout: DIR.PRG: Is a directory\n");

  if (std::filesystem::exists("/dev/full")) {
    ForgetUserNotes();
    RemoveHostEntry("FULL.DAT");
    std::filesystem::create_symlink("/dev/full", "FULL.DAT");
    NoteHostEntry("FULL.DAT");
    OpenOutput("FULL.DAT", 5);
    EXPECT_EQ(RaisedBy([] { WriteText(5, std::string(513, 'z')); }), 61);
    EXPECT_EQ(UserNotesText(), "modscout: FULL.DAT: No space left on device\n");
  }
  ForgetUserNotes();
}

}  // namespace
}  // namespace modscout
