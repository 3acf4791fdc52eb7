// The channels on text files: writing, opening and its rules, the failures
// each operation throws.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/files/channel_table.h"
#include "tests/support/channel_files.h"
#include "tests/support/host_files.h"

namespace modscout {
namespace {

using namespace testing;
using namespace std::string_literals;

// Strings pass through byte for byte, control codes and the CR and LF inside every_byte included;
// only WriteLine adds bytes, its CR LF. The calls make 2,267 bytes: 17 for the first line, 302 and
// 258 for the next two and 1,690 for the rows. That is four buffers of 512 and a rest of 219, so
// the comparison covers full flushes as well as the part the close writes.
TEST_F(TextFileTest, WrittenBytesReachTheFileUnchanged) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);
  const Text long_line(300, 'L');
  files_.OpenOutput("WRITTEN.TXT", 3);
  files_.Write(3, "Line Number");
  files_.Write(3, " 40 ");
  // An empty WriteLine just ends the line that the two writes before it built; the empty Write
  // after it must add nothing.
  files_.WriteLine(3, "");
  files_.Write(3, "");
  files_.WriteLine(3, long_line);
  files_.WriteLine(3, every_byte);
  for (int i = 0; i < 200; ++i) files_.WriteLine(3, "row " + std::to_string(i));
  files_.CloseChannel(3);

  std::string expected = "Line Number 40 \r\n" + long_line + "\r\n" + every_byte + "\r\n";
  for (int i = 0; i < 200; ++i) expected += "row " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadHostFile("WRITTEN.TXT"), expected);
}

// Old contents outlive the open and the flushes held pending; they go when the first bytes are
// really written, here at the length.
TEST_F(TextFileTest, OutputReplacesAnExistingFileAtTheFirstPass) {
  WriteHostFile("REPLACE.TXT", std::string(2000, 'o'));
  files_.OpenOutput("REPLACE.TXT", 3);
  files_.Write(3, std::string(400, 'a'));
  // 400 + 112 = 512 fills the buffer exactly. A full buffer waits for byte 513, the "b" below,
  // before it counts as flushed.
  files_.Write(3, std::string(112, 'a'));
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), std::string(2000, 'o')) << "a full block is still held";
  files_.Write(3, "b");
  files_.Write(3, std::string(300, 'c'));
  // 813 bytes so far and 232 here make 1,045. Byte 1,025 falls in this line, so a second buffer
  // becomes due, yet the host file still shows its old bytes.
  files_.WriteLine(3, std::string(230, 'd'));
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), std::string(2000, 'o'))
      << "the passes of full blocks are held back until the length is asked";
  const std::string expected =
      std::string(512, 'a') + "b" + std::string(300, 'c') + std::string(230, 'd') + "\r\n";
  ASSERT_EQ(expected.size(), 1045u);
  // The length writes the two pending buffers and the 21 bytes left over, and the old file's bytes
  // past 1,045 are cut. Asking again must change nothing, and later writes go on from the end.
  EXPECT_EQ(files_.FileLength(3), 1045);
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), expected);
  EXPECT_EQ(files_.FileLength(3), 1045);
  files_.WriteLine(3, "more");
  files_.CloseChannel(3);
  EXPECT_EQ(ReadHostFile("REPLACE.TXT"), expected + "more\r\n");
}

// With no write to trigger the cut, the close or the length has to empty the old file; the open
// alone leaves it whole.
TEST_F(TextFileTest, OutputClosedUnwrittenLeavesTheFileEmpty) {
  WriteHostFile("EMPTIED.TXT", "old contents\r\n");
  files_.OpenOutput("EMPTIED.TXT", 3);
  EXPECT_EQ(ReadHostFile("EMPTIED.TXT"), "old contents\r\n");
  files_.CloseChannel(3);
  EXPECT_EQ(ReadHostFile("EMPTIED.TXT"), "");

  WriteHostFile("MEASURED.TXT", "old contents\r\n");
  files_.OpenOutput("MEASURED.TXT", 3);
  EXPECT_EQ(files_.FileLength(3), 0);
  EXPECT_EQ(ReadHostFile("MEASURED.TXT"), "");
}

TEST_F(TextFileTest, OutputOnAMissingFileCreatesIt) {
  RemoveHostEntry("CREATED.TXT");
  // The lower-case name makes an upper-case host entry, and the open itself creates it, before a
  // byte is written.
  files_.OpenOutput("created.txt", 2);
  EXPECT_TRUE(std::filesystem::exists(OnDrive("CREATED.TXT")));
  files_.WriteLine(2, "hello");
  files_.CloseChannel(2);
  EXPECT_EQ(ReadHostFile("CREATED.TXT"), "hello\r\n");
  files_.OpenInput("CREATED.TXT", 2);
  EXPECT_EQ(ReadAllLines(2), std::vector<Text>{"hello"});
}

// Entries another program made after the drive's names were first looked at
// (the command interpreter's listing file, for one).
TEST_F(TextFileTest, EntriesMadeByAnotherProgramAreSeen) {
  WriteHostFile("KNOWN.TXT", "");
  files_.OpenInput("KNOWN.TXT", 1);  // the root's names are surely known by now
  files_.CloseChannel(1);
  RemoveHostEntry("LATE.TXT");
  RemoveHostEntry("LATEDIR");
  // Made directly on the host after the open above, so names remembered from that open do not
  // include it.
  testing::WriteBytes(OnDrive("LATE.TXT"), "late\r\n");
  files_.OpenInput("LATE.TXT", 1);
  EXPECT_EQ(ReadAllLines(1), std::vector<Text>{"late"});
  files_.CloseChannel(1);
  files_.OpenOutput("LATE.TXT", 1);
  EXPECT_EQ(ReadHostFile("LATE.TXT"), "late\r\n") << "kept until the first pass";
  files_.Write(1, "new");
  files_.CloseChannel(1);
  EXPECT_EQ(ReadHostFile("LATE.TXT"), "new");

  ASSERT_TRUE(std::filesystem::create_directory(OnDrive("LATEDIR")));
  // 75 and not 53, the error for a missing file: the new directory was found and refused for what
  // it is.
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("LATEDIR", 1); }), 75);
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("LATEDIR", 1); }), 75);
}

TEST_F(TextFileTest, FileLengthOfAnInputChannelIsTheStoredSize) {
  // Seven bytes are stored: A, CR, LF, the 1A mark, B, CR, LF. The length counts them all, but
  // reading ends at the mark, so the channel is at its end after "A". The literal is split because
  // B is a hex digit and would otherwise join the \x1A escape.
  WriteHostFile("MARKED.TXT",
                "A\r\n\x1A"
                "B\r\n");
  files_.OpenInput("MARKED.TXT", 1);
  EXPECT_EQ(files_.FileLength(1), 7);
  EXPECT_EQ(ReadLine(1), "A");
  EXPECT_EQ(files_.FileLength(1), 7);
  EXPECT_TRUE(files_.AtEnd(1));
}

TEST_F(TextFileTest, CloseAllPassesHeldBytesAndFreesEveryChannel) {
  WriteHostFile("SOURCE.TXT", "x\r\n");
  files_.OpenInput("SOURCE.TXT", 1);
  files_.OpenOutput("FIRST.TXT", 2);
  // 255 is the highest channel number; 256 is refused with 52.
  files_.OpenOutput("SECOND.TXT", 255);
  files_.WriteLine(2, "one");
  files_.Write(255, "two");
  files_.CloseAll();
  EXPECT_EQ(ReadHostFile("FIRST.TXT"), "one\r\n");
  EXPECT_EQ(ReadHostFile("SECOND.TXT"), "two");
  for (int channel : {1, 2, 255}) EXPECT_EQ(RaisedBy([&] { files_.FileLength(channel); }), 52);
  // The path must be free as well as the number: a file still open elsewhere would give 55.
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("FIRST.TXT", 1); }), 0);
}

// Input channels may share a file, but an output needs it to itself. Paths are compared once
// resolved, so case, slash direction, a drive prefix or dot parts do not hide a match.
TEST_F(TextFileTest, SharingRuleComparesResolvedPaths) {
  WriteHostFile("SHARED.TXT", "line\r\n");
  files_.OpenInput("SHARED.TXT", 1);
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("c:\\shared.txt", 2); }), 0);
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("./SUB/../Shared.Txt", 4); }), 0);
  EXPECT_EQ(ReadLine(2), "line");
  EXPECT_EQ(ReadLine(1), "line") << "each input channel reads on its own";
  for (const char* spelling : {"SHARED.TXT", "shared.txt", "C:/SHARED.TXT", ".\\shared.TXT"}) {
    EXPECT_EQ(RaisedBy([&] { files_.OpenOutput(spelling, 3); }), 55) << spelling;
  }
  // Channel 3 opens here although four outputs on it were just refused: a refusal does not take
  // the number.
  files_.OpenOutput("WRITING.TXT", 3);
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("writing.txt", 5); }), 55);
  // Another input on SHARED.TXT would be allowed, so this 55 can come only from the number, which
  // WRITING.TXT holds.
  EXPECT_EQ(RaisedBy([&] { files_.OpenInput("SHARED.TXT", 3); }), 55) << "number in use";
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("OTHER.TXT", 1); }), 55) << "number in use";
  files_.CloseChannel(1);
  files_.CloseChannel(2);
  files_.CloseChannel(4);
  EXPECT_EQ(RaisedBy([&] { files_.OpenOutput("SHARED.TXT", 1); }), 0);
}

TEST_F(TextFileTest, OpenFailuresRaiseTheirErrors) {
  WriteHostFile("PLAIN.TXT", "x");
  RemoveHostEntry("MISSING.TXT");
  std::filesystem::create_directory(OnDrive("ADIR"));
  NoteHostEntry("ADIR");
  // 15 parts of 9 characters and 5 more make 140. Its directories are not created here, yet the
  // error is 64 and not 76: the length is judged before the directories are looked for.
  std::string deep_path;  // resolves to more than 129 characters
  for (int i = 0; i < 15; ++i) deep_path += "ABCDEFGH\\";
  deep_path += "X.TXT";
  struct Case {
    std::string name;
    int channel;
    // The error numbers expected from opening for input and for output; 0 means that the open
    // succeeds.
    int input_error;
    int output_error;
  };
  // Only the missing file tells the two directions apart: input gives 53, output creates it. A
  // file used as a directory counts as a missing path, 76.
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
    // Input goes first, as the output open creates MISSING.TXT and an input after it would find
    // the file. CloseAll frees the number whenever an open succeeded.
    EXPECT_EQ(RaisedBy([&] { files_.OpenInput(c.name, c.channel); }), c.input_error);
    files_.CloseAll();
    EXPECT_EQ(RaisedBy([&] { files_.OpenOutput(c.name, c.channel); }), c.output_error);
    files_.CloseAll();
  }
  EXPECT_EQ(RaisedBy([&] { files_.FileLength(1); }), 52) << "a failed open leaves the number free";
}

TEST_F(TextFileTest, ChannelMisuseRaisesTheirErrors) {
  WriteHostFile("IN.TXT", "only\r\n");
  files_.OpenInput("IN.TXT", 1);
  files_.OpenOutput("OUT.TXT", 2);
  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
  };
  // Closing a free number is harmless, but one out of range is still an error. On an output
  // channel the wrong direction gives 54 for AtEnd but 62 for ReadLine, the same number as reading
  // past the end.
  const std::vector<Case> cases = {
      {"ReadLine on a free number", [&] { ReadLine(9); }, 52},
      {"AtEnd on a free number", [&] { files_.AtEnd(9); }, 52},
      {"WriteText on a free number", [&] { files_.Write(9, "x"); }, 52},
      {"WriteLine on a free number", [&] { files_.WriteLine(9, "x"); }, 52},
      {"FileLength on a free number", [&] { files_.FileLength(9); }, 52},
      {"ReadLine out of range", [&] { ReadLine(0); }, 52},
      {"AtEnd out of range", [&] { files_.AtEnd(256); }, 52},
      {"FileLength out of range", [&] { files_.FileLength(-3); }, 52},
      {"CloseChannel out of range", [&] { files_.CloseChannel(256); }, 52},
      {"CloseChannel on a free number", [&] { files_.CloseChannel(9); }, 0},
      {"AtEnd on output", [&] { files_.AtEnd(2); }, 54},
      {"WriteText on input", [&] { files_.Write(1, "x"); }, 54},
      {"WriteLine on input", [&] { files_.WriteLine(1, "x"); }, 54},
      {"ReadLine on output", [&] { ReadLine(2); }, 62},
  };
  // The cases share channels 1 and 2, so a refused call that moved the input or closed a channel
  // would show in the checks below.
  for (const Case& c : cases) EXPECT_EQ(RaisedBy(c.call), c.error) << c.what;
  EXPECT_EQ(ReadLine(1), "only") << "misuse leaves the channels as they were";
  EXPECT_EQ(RaisedBy([&] { ReadLine(1); }), 62);
  EXPECT_TRUE(files_.AtEnd(1));
  files_.Write(2, "fine");
  files_.CloseChannel(2);
  EXPECT_EQ(ReadHostFile("OUT.TXT"), "fine");
}

}  // namespace
}  // namespace modscout
