#include "services/files/input_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "services/errors/run_error.h"
#include "tests/support/channel_files.h"

namespace modscout {
namespace {

using namespace testing;
using namespace std::string_literals;

TEST_F(TextFileTest, ReadingRulesSplitLinesAsTheBytesSay) {
  struct Case {
    std::string bytes;
    std::vector<Text> lines;
  };
  const std::string s300(300, 'q');
  const std::vector<Case> cases = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\nB\r\n", {"A", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\0\nB"s, {"A", "", "B"}},
      {"A\n\n\rB\r\r\n", {"A", "", "", "B", ""}},
      {"A\n\r\rB", {"A", "", "", "B"}},
      {"A\n\0\rB"s, {"A", "", "B"}},
      {"one\ntwo\nthree\n", {"one", "two", "three"}},
      {"A\r\n\n", {"A", ""}},
      {"A\r\n\nB\r\n", {"A", "", "B"}},
      {"A\0B\r\n"s, {"AB"}},
      {"A\r\n\0"s, {"A", ""}},
      {"\0\0\r\n"s, {""}},
      {"A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"A\x1A"
       "B",
       {"A"}},
      {"A\r\x1A\n", {"A"}},
      {"", {}},
      {"\x1A"
       "A\r\n",
       {}},
      {"\r\n", {""}},
      {"\r\r", {"", ""}},
      {"\n", {""}},
      {"  \"quoted\"  \r\n\t \r\n", {"  \"quoted\"  ", "\t "}},
      {"\xFF\x80\x01\x7F\r\n", {"\xFF\x80\x01\x7F"}},
      {s300 + "\r\n" + s300, {s300, s300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    ASSERT_EQ(ReferenceLines(c.bytes), c.lines) << "reference model disagrees with the table";
    WriteHostFile("TABLE.TXT", c.bytes);
    files_.OpenInput("TABLE.TXT", 1);
    EXPECT_EQ(ReadAllLines(1), c.lines);
    EXPECT_TRUE(files_.AtEnd(1));
    EXPECT_EQ(RaisedBy([&] { ReadLine(1); }), 62);
    EXPECT_TRUE(files_.AtEnd(1));
    files_.CloseChannel(1);
  }
}

// Line ends, NULs and end-of-file marks that fall on or next to the border
// of any block the reader may use.
TEST_F(TextFileTest, ReadingRulesHoldAcrossBlockBorders) {
  const std::vector<std::string> patterns = {"\r\n",    "\n\r",      "\n\0\r"s,  "\r\r\n",
                                             "\0\r\n"s, "\x1A",      "\r\x1A\n", "\n\n\r\r",
                                             "\r",      "\n\r\n\r\n"};
  const std::string filler_line = "abcdefghi\r\n";
  for (size_t border : {size_t{512}, size_t{4096}, size_t{65536}}) {
    for (const std::string& pattern : patterns) {
      for (size_t shift = 0; shift <= pattern.size(); ++shift) {
        std::string bytes;
        while (bytes.size() < border) bytes += filler_line;
        bytes.resize(border - shift);
        bytes += pattern + "tail\r\nlast";
        SCOPED_TRACE(::testing::Message() << "border " << border << " pattern "
                                          << Printable(pattern) << " shift " << shift);
        EXPECT_EQ(LinesOfHostFile(bytes), ReferenceLines(bytes));
      }
    }
  }
}

// A file mixing plain lines with every kind of line the reading rules treat
// apart. Every third file puts the mix across the border of the first block.
std::string MixedFile(std::mt19937& random, int trial) {
  static const std::vector<std::string> pieces = {
      "plain\r\n", "plain\r\n", "plain\r\n", "*\\ head\r\n",
      "*\\\r\n",   "*x\r\n",    "\r\n",      "\r",
      "\n",        "\n\r",      "\0"s,       "a\nb\r\n",
      "*",         "\\",        "\x1A",      std::string(70, 'w') + "\r\n"};
  std::string bytes;
  while (trial % 3 == 0 && bytes.size() < 65536 - static_cast<size_t>(trial % 50)) {
    bytes += "filler line\r\n";
  }
  const int count = static_cast<int>(random() % 400);
  for (int i = 0; i < count; ++i) {
    const std::string& piece = pieces[random() % pieces.size()];
    if (piece == "\x1A" && random() % 4 != 0) continue;
    bytes += piece;
  }
  // The longest line a text holds, after a line end that nothing can join.
  if (trial % 20 == 1) bytes += "\r\r\n" + std::string(kMaxTextLength - 1, 'L') + "\r\nend\r\n";
  return bytes;
}

// Plain lines, taken in one step, and the lines that need a reading rule,
// gathered byte by byte, come out as the rules say, in any mix.
TEST_F(TextFileTest, MixedLinesAreTheLinesTheRulesGive) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    const std::string bytes = MixedFile(random, trial);
    WriteHostFile("MIXED.TXT", bytes);
    EXPECT_EQ(LinesOf("MIXED.TXT"), ReferenceLines(bytes));
  }
}

// Lines read as the finder reads a list: into texts whose storage is
// reused, in turn, with AtEnd before most reads but not all. They are the
// lines the rules give, whatever storage the text has.
TEST_F(TextFileTest, LinesIntoReusedTextsAreTheLinesTheRulesGive) {
  std::mt19937 random(9);
  std::vector<std::string> contents;
  std::string list;
  for (int trial = 0; trial < 40; ++trial) {
    std::string bytes = MixedFile(random, trial);
    // Lines longer than any text's storage so far, and lines right at the
    // end with and without a line end.
    if (trial % 4 == 0) bytes = std::string(200 + trial, 'x') + "\r\nshort\r\n" + bytes;
    if (trial % 5 == 1) bytes += "plain\r\nlast";
    if (trial % 5 == 2) bytes += "plain\r\nlast\r\n";
    contents.push_back(bytes);
    const std::string name = "REUSE" + std::to_string(trial) + ".TXT";
    WriteHostFile(name, bytes);
    list += name + "\r\n";
  }
  WriteHostFile("REUSE.LST", list);

  Text texts[5];
  texts[1].reserve(100);
  size_t turn = 0;
  files_.OpenInput("REUSE.LST", 1);
  for (int trial = 0; !files_.AtEnd(1); ++trial) {
    const Text name = ReadLine(1);
    SCOPED_TRACE(name);
    const std::vector<Text> expected = ReferenceLines(contents[static_cast<size_t>(trial)]);
    files_.OpenInput(name, 2);
    std::vector<Text> lines;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (i % 7 != 3) {
        ASSERT_FALSE(files_.AtEnd(2)) << "line " << i;
      }
      Text& line = texts[turn++ % 5];
      files_.ReadLine(2, line);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(files_.AtEnd(2));
    EXPECT_EQ(RaisedBy([&] { files_.ReadLine(2, texts[0]); }), 62);
    files_.CloseChannel(2);
  }
  files_.CloseChannel(1);
}

// A channel number freed partway through its file reads nothing more, and
// the channel opened on it next reads only its own file.
TEST_F(TextFileTest, LinesGoWithTheirChannel) {
  std::string list;
  for (int i = 0; i < 3; ++i) {
    WriteHostFile("HAND" + std::to_string(i) + ".TXT", "one\r\ntwo\r\nthree\r\n");
    list += "HAND" + std::to_string(i) + ".TXT\r\n";
  }
  WriteHostFile("HAND.LST", list);
  files_.OpenInput("HAND.LST", 1);
  Text line;
  line.reserve(64);
  files_.OpenInput(ReadLine(1), 2);
  files_.OpenInput(ReadLine(1), 3);
  files_.ReadLine(3, line);
  files_.ReadLine(3, line);
  EXPECT_EQ(line, "two");
  files_.CloseChannel(3);
  EXPECT_EQ(RaisedBy([&] { files_.AtEnd(3); }), 52);
  EXPECT_EQ(RaisedBy([&] { files_.ReadLine(3, line); }), 52);
  files_.OpenOutput("HAND.OUT", 3);
  EXPECT_EQ(RaisedBy([&] { files_.AtEnd(3); }), 54);
  EXPECT_EQ(RaisedBy([&] { files_.ReadLine(3, line); }), 62);
  files_.ReadLine(2, line);
  EXPECT_EQ(line, "one");
}

// A channel's storage serves the next file: a file closed partway,
// mid-block, leaves nothing behind.
TEST_F(TextFileTest, AFileOpenedAfterAnotherClosedPartwayReadsFromItsOwnStart) {
  std::string first;
  for (int i = 0; first.size() < 190 * 1024; ++i) first += "line " + std::to_string(i) + "\r\n";
  first += std::string(20000, 'w') + "\r\nlast";  // a line across a block border
  WriteHostFile("FIRST.TXT", first);
  WriteHostFile("SECOND.TXT", "x\r\ny\0z\r\n"s);
  Text line;
  line.reserve(64);
  files_.OpenInput("FIRST.TXT", 1);
  for (int i = 0; i < 3; ++i) files_.ReadLine(1, line);
  EXPECT_EQ(line, "line 2");
  files_.CloseChannel(1);
  EXPECT_EQ(RaisedBy([&] { files_.ReadLine(1, line); }), 52);
  files_.OpenInput("SECOND.TXT", 2);
  EXPECT_EQ(ReadAllLines(2), (std::vector<Text>{"x", "yz"}));
  EXPECT_EQ(RaisedBy([&] { files_.ReadLine(1, line); }), 52);
  files_.CloseChannel(2);
  files_.OpenInput("FIRST.TXT", 3);
  EXPECT_EQ(ReadAllLines(3), ReferenceLines(first));
}

TEST_F(TextFileTest, AtEndLooksAheadWithoutConsuming) {
  WriteHostFile("PEEK.TXT", "A\r\nB");
  files_.OpenInput("PEEK.TXT", 1);
  EXPECT_FALSE(files_.AtEnd(1));
  EXPECT_FALSE(files_.AtEnd(1));
  EXPECT_EQ(ReadLine(1), "A");
  EXPECT_EQ(ReadLine(1), "B");  // without AtEnd first
  EXPECT_TRUE(files_.AtEnd(1));
}

// The note of a line too long for a text, as the error carries it: the
// file, its line number, the limit.
std::string TooLongNote(const std::string& name, size_t line_number) {
  return name + " line " + std::to_string(line_number) +
         ": the line is 32767 characters or longer; a line may hold 32766 at most";
}

// A line too long throws error 5 and is named by its number, however the
// lines before it were read: plain ones, worked out by the rules (NULs,
// line feeds), over block borders.
TEST_F(TextFileTest, LinesOf32767CharactersOrMoreRaiseError5) {
  struct Case {
    std::string prefix;  // whole lines before the one that is measured
    std::string line;
    int error;
  };
  const std::string two_long_lines =
      std::string(30000, 'b') + "\r\n" + std::string(30000, 'c') + "\r\n";
  std::string many_lines;  // over several blocks
  for (int i = 0; i < 20000; ++i) many_lines += "line " + std::to_string(i) + "\r\n";
  std::string odd_lines;  // each worked out by the channel, some plain between
  for (int i = 0; i < 300; ++i) odd_lines += "a\0b\r\nplain\r\nc\nd\r\ne\r\0\n"s;
  const std::vector<Case> cases = {
      {"", std::string(32766, 'a'), 0},
      {"", std::string(32767, 'a'), 5},
      {"", std::string(100000, 'a'), 5},
      {"", std::string(32766, 'a') + '\0', 0},  // dropped NULs do not count
      {"lines\nended by\nLF\n", std::string(32766, 'a'), 0},
      {"lines\nended by\nLF\n", std::string(32767, 'a'), 5},
      {two_long_lines, std::string(32766, 'a'), 0},  // the line spans a block border
      {two_long_lines, std::string(32767, 'a'), 5},
      {many_lines, std::string(32767, 'a'), 5},
      {odd_lines, std::string(40000, 'a'), 5},
      {odd_lines + many_lines, std::string(32767, 'a'), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "prefix " << c.prefix.size() << " line " << c.line.size());
    WriteHostFile("LONG.TXT", c.prefix + c.line + "\r\nnext\r\n");
    files_.OpenInput("LONG.TXT", 1);
    const std::vector<Text> before = ReferenceLines(c.prefix);
    for (const Text& expected : before) ASSERT_EQ(ReadLine(1), expected);
    Text line;
    const std::optional<RunError> error = ErrorOf([&] { line = ReadLine(1); });
    EXPECT_EQ(error ? error->number() : 0, c.error);
    if (c.error == 0) {
      EXPECT_EQ(line, ReferenceLines(c.line).front());
      EXPECT_EQ(ReadLine(1), "next");
    } else if (error) {
      EXPECT_EQ(error->note(), TooLongNote("LONG.TXT", before.size() + 1));
    }
    files_.CloseChannel(1);
  }
}

// The same as a list is read: lines into one reused text, AtEnd before
// each, the files named by a list.
TEST_F(TextFileTest, ALineTooLongInAListedFileIsNamedByItsNumber) {
  std::string list;
  std::string plain;
  for (int i = 0; i < 700; ++i) plain += std::string(98, 'x') + "\r\n";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "BIG" + std::to_string(i) + ".TXT";
    WriteHostFile(name, i == 7 ? plain + std::string(32767, 'a') + "\r\n" : plain);
    list += name + "\r\n";
  }
  WriteHostFile("BIG.LST", list);
  files_.OpenInput("BIG.LST", 1);
  const std::optional<RunError> error = ErrorOf([&] {
    Text line;
    while (!files_.AtEnd(1)) {
      files_.OpenInput(ReadLine(1), 2);
      while (!files_.AtEnd(2)) files_.ReadLine(2, line);
      files_.CloseChannel(2);
    }
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), 5);
  EXPECT_EQ(error->note(), TooLongNote("BIG7.TXT", 701));
  files_.CloseAll();
}

}  // namespace
}  // namespace modscout
