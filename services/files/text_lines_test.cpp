#include "services/files/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/channel_files.h"

namespace modscout {
namespace {

using namespace std::string_literals;
using testing::Printable;
using testing::ReferenceLines;

struct Outcome {
  std::vector<Text> lines;
  bool too_long = false;
  int64_t lines_before_too_long = 0;
};

// The lines of `bytes` given in blocks of the sizes in `blocks` (the last
// size repeats), each block in storage that is overwritten once it is used
// up, as a reader's block is.
Outcome LinesOf(const std::string& bytes, const std::vector<size_t>& blocks) {
  TextLines lines;
  Outcome outcome;
  std::string block;
  size_t given = 0;
  size_t turn = 0;
  while (true) {
    TextLines::Line line;
    const TextLines::Next next = lines.Take(line);
    if (next == TextLines::Next::kLine) {
      outcome.lines.emplace_back(line.text);
      continue;
    }
    if (next == TextLines::Next::kTooLong) {
      outcome.too_long = true;
      outcome.lines_before_too_long = lines.lines_taken();
      return outcome;
    }
    if (next == TextLines::Next::kEnd) return outcome;
    std::fill(block.begin(), block.end(), '#');  // what was given is gone
    if (given == bytes.size()) {
      lines.GiveEnd();
      continue;
    }
    const size_t size = std::min(blocks[std::min(turn++, blocks.size() - 1)], bytes.size() - given);
    block.assign(bytes, given, size);
    given += size;
    lines.Give(block);
  }
}

// Every line end, NUL and end-of-file mark in any mix, cut into blocks of
// any size: the lines are the ones the reading rules give.
TEST(TextLinesTest, LinesAreTheRulesLinesWhereverTheBlocksEnd) {
  const std::vector<std::string> pieces = {
      "plain\r\n", "plain\r\n", "*\\ head\r\n", "\r\n",     "\r",
      "\n",        "\n\r",      "\0"s,          "a\nb\r\n", "\x1A",
      "\r\r\n",    "\n\0\r"s,   "\0\r\n"s,      "x",        std::string(90, 'w')};
  std::mt19937 random(11);
  for (int trial = 0; trial < 400; ++trial) {
    std::string bytes;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      const std::string& piece = pieces[random() % pieces.size()];
      if (piece == "\x1A" && random() % 5 != 0) continue;
      bytes += piece;
    }
    const std::vector<size_t> blocks = {1 + random() % 7, 1 + random() % 40, 1 + random() % 300};
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " bytes " << Printable(bytes));
    EXPECT_EQ(LinesOf(bytes, {bytes.size() + 1}).lines, ReferenceLines(bytes));
    EXPECT_EQ(LinesOf(bytes, blocks).lines, ReferenceLines(bytes));
    EXPECT_EQ(LinesOf(bytes, {1}).lines, ReferenceLines(bytes));
  }
}

// The line ends of DOS and of Linux, and their mixtures: a CR takes one LF
// right after it along, an LF alone ends a line, a NUL between the two keeps
// them apart.
TEST(TextLinesTest, ACarriageReturnOrALineFeedEndsALine) {
  struct Case {
    std::string bytes;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"A\nB\r\n", {"A", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\0\nB"s, {"A", "", "B"}},
      {"A\n\n\rB\r\r\n", {"A", "", "", "B", ""}},
      {"A\0\nB\n"s, {"A", "B"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"A\nB", {"A", "B"}},
      {"A\n\x1A"
       "B\n",
       {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    EXPECT_EQ(ReferenceLines(c.bytes), c.lines);
    for (const std::vector<size_t>& blocks :
         std::vector<std::vector<size_t>>{{c.bytes.size() + 1}, {1}, {2}, {3}}) {
      EXPECT_EQ(LinesOf(c.bytes, blocks).lines, c.lines);
    }
  }
}

// A line of 32,767 characters or more is too long wherever the blocks end
// and whichever line end ends it, NULs not counted. The lines before it are
// taken as usual.
TEST(TextLinesTest, ALineOf32767CharactersOrMoreIsTooLong) {
  // The blocks the bytes come in: all at once, 4 KB, 3 bytes then 64 KB, 64 KB.
  const std::vector<std::vector<size_t>> block_sizes = {{1 << 20}, {4096}, {3, 65536}, {65536}};
  struct Case {
    const char* name;
    std::string bytes;
    bool too_long;
  };
  const std::string longest(kMaxTextLength - 1, 'a');
  const std::vector<Case> cases = {
      {"longest line", "x\r\n" + longest + "\r\nnext", false},
      {"longest line ended by an LF", "x\n" + longest + "\nnext", false},
      {"longest line at the end", "x\r\n" + longest, false},
      {"one more", "x\r\n" + longest + "b\r\nnext", true},
      {"one more ended by an LF", "x\n" + longest + "b\nnext", true},
      {"one more at the end", "x\r\n" + longest + "b", true},
      {"no line end at all", "x\r\n" + std::string(100000, 'a'), true},
      {"NULs do not count", "x\r\n" + longest + "\0\0\r\n"s, false},
      {"NULs do not count before an LF", "x\n" + longest + "\0\0\n"s, false},
      {"many lines of LF ends", "x\n" + std::string(20, 'a') + "\n" + std::string(40000, 'a'),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t b = 0; b < block_sizes.size(); ++b) {
      SCOPED_TRACE(::testing::Message() << "blocks " << b);
      const Outcome outcome = LinesOf(c.bytes, block_sizes[b]);
      EXPECT_EQ(outcome.too_long, c.too_long);
      if (c.too_long) {
        const std::vector<Text> before = ReferenceLines(c.bytes);
        const size_t taken = outcome.lines.size();
        ASSERT_LT(taken, before.size());
        EXPECT_EQ(outcome.lines, std::vector<Text>(before.begin(), before.begin() + taken));
        EXPECT_GE(before[taken].size(), static_cast<size_t>(kMaxTextLength));
        EXPECT_EQ(outcome.lines_before_too_long, static_cast<int64_t>(taken));
      } else {
        EXPECT_EQ(outcome.lines, ReferenceLines(c.bytes));
      }
    }
  }
}

// A line that lies whole in the bytes given is a view of them; one with a
// NUL or across two blocks is gathered; a CR or the end ended it.
TEST(TextLinesTest, LinesSayWhereTheyStandAndWhatEndedThem) {
  const std::string first = "plain\r\nwi\0th\r\nacr"s;
  const std::string second = "oss\r\nlast";
  TextLines lines;
  TextLines::Line line;
  ASSERT_EQ(lines.Take(line), TextLines::Next::kMoreBytes);
  lines.Give(first);
  ASSERT_EQ(lines.Take(line), TextLines::Next::kLine);
  EXPECT_EQ(line.text, "plain");
  EXPECT_TRUE(line.in_bytes_given);
  EXPECT_EQ(line.text.data(), first.data());
  ASSERT_EQ(lines.Take(line), TextLines::Next::kLine);
  EXPECT_EQ(line.text, "with");
  EXPECT_FALSE(line.in_bytes_given);
  EXPECT_FALSE(lines.InsideLine());
  ASSERT_EQ(lines.Take(line), TextLines::Next::kMoreBytes);
  EXPECT_TRUE(lines.InsideLine());
  EXPECT_EQ(lines.Look(), TextLines::Ahead::kLine);
  lines.Give(second);
  ASSERT_EQ(lines.Take(line), TextLines::Next::kLine);
  EXPECT_EQ(line.text, "across");
  EXPECT_FALSE(line.in_bytes_given);
  ASSERT_EQ(lines.Take(line), TextLines::Next::kMoreBytes);
  EXPECT_EQ(lines.Look(), TextLines::Ahead::kLine);
  lines.GiveEnd();
  ASSERT_EQ(lines.Take(line), TextLines::Next::kLine);
  EXPECT_EQ(line.text, "last");
  EXPECT_EQ(lines.Look(), TextLines::Ahead::kNone);
  EXPECT_EQ(lines.Take(line), TextLines::Next::kEnd);
  EXPECT_EQ(lines.lines_taken(), 4);

  // A CR at a block's end: whether an LF goes with it is known only from
  // the next block, and once the mark is met no more bytes are wanted.
  lines.Reset();
  lines.Give("a\r");
  ASSERT_EQ(lines.Take(line), TextLines::Next::kLine);
  EXPECT_EQ(lines.Look(), TextLines::Ahead::kMoreBytes);
  EXPECT_TRUE(lines.InsideLine());
  lines.Give(
      "\n\x1A"
      "b\r\n");
  EXPECT_FALSE(lines.WantsBytes());
  EXPECT_EQ(lines.Look(), TextLines::Ahead::kNone);
  EXPECT_EQ(lines.Take(line), TextLines::Next::kEnd);
  EXPECT_EQ(lines.lines_taken(), 1);
}

}  // namespace
}  // namespace modscout

namespace modscout {
namespace {

// Skips and takes the lines of `bytes`, given in blocks of `block` bytes,
// and checks that the lines skipped are the very lines Take gives, the last
// three kept, and that Take goes on right after them.
void CheckSkipping(const std::string& bytes, size_t block) {
  const std::vector<Text> expected = ReferenceLines(bytes);
  TextLines lines;
  std::vector<Text> taken;
  std::string given;
  size_t at = 0;
  bool ended = false;
  while (!ended) {
    std::string_view last[3];
    size_t kept = 0;
    const int64_t skipped = lines.SkipLines("*\\", last, kept);
    ASSERT_LE(taken.size() + static_cast<size_t>(skipped), expected.size());
    for (int64_t i = 0; i < skipped; ++i) {
      const Text& line = expected[taken.size()];
      EXPECT_FALSE(line.starts_with("*\\"));
      if (static_cast<int64_t>(kept) >= skipped - i) {
        EXPECT_EQ(last[kept - static_cast<size_t>(skipped - i)], line);
      }
      taken.push_back(line);
    }
    EXPECT_EQ(kept, static_cast<size_t>(std::min<int64_t>(skipped, 3)));
    TextLines::Line line;
    switch (lines.Take(line)) {
      case TextLines::Next::kLine:
        taken.emplace_back(line.text);
        break;
      case TextLines::Next::kMoreBytes:
        if (at == bytes.size()) {
          lines.GiveEnd();
        } else {
          given.assign(bytes, at, block);
          at += given.size();
          lines.Give(given);
        }
        break;
      case TextLines::Next::kTooLong:
      case TextLines::Next::kEnd:
        ended = true;
        break;
    }
    EXPECT_EQ(lines.lines_taken(), static_cast<int64_t>(taken.size()));
  }
  // A line too long ends the lines taken early.
  const size_t complete = std::min(taken.size(), expected.size());
  EXPECT_EQ(std::vector<Text>(taken.begin(), taken.begin() + complete),
            std::vector<Text>(expected.begin(), expected.begin() + complete));
  const bool too_long = std::any_of(expected.begin(), expected.end(), [](const Text& line) {
    return line.size() >= static_cast<size_t>(kMaxTextLength);
  });
  if (!too_long) {
    EXPECT_EQ(taken, expected);
  }
}

TEST(TextLinesTest, SkippedLinesAreTheLinesTakeGives) {
  const std::vector<std::string> pieces = {"plain\r\n",
                                           "plain line\r\n",
                                           "*\\ head\r\n",
                                           "*x\r\n",
                                           "\r\n",
                                           "\r",
                                           "\n",
                                           "\n\r",
                                           "\0"s,
                                           "a\nb\r\n",
                                           "\r\r\n",
                                           "x",
                                           std::string(70, 'w') + "\r\n"};
  std::mt19937 random(13);
  for (int trial = 0; trial < 300; ++trial) {
    std::string bytes;
    // Every other file mostly plain lines, so that long runs of them come.
    for (int i = static_cast<int>(random() % 400); i > 0; --i) {
      const bool plain = trial % 2 == 1 && random() % 10 != 0;
      bytes += pieces[plain ? random() % 2 : random() % pieces.size()];
    }
    if (trial % 10 == 0) bytes += std::string(kMaxTextLength, 'L') + "\r\n";
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " bytes " << Printable(bytes));
    CheckSkipping(bytes, trial % 3 == 0 ? bytes.size() + 1 : 1 + random() % 500);
  }
  // What ends a run of plain lines, at every place of the 64 bytes looked at
  // at once: a CR after an LF, a mark, a line begun by the mark's first
  // character alone, CR LF split, a lone CR, a NUL, a NUL between CR and LF.
  for (const std::string& odd :
       {"a\nb\n\rc"s, "*\\ x"s, "*y"s, "\r\n\n\r"s, "\rz"s, "q\0r"s, "\r\0\n"s}) {
    for (size_t shift = 0; shift < 140; ++shift) {
      std::string bytes;
      for (int i = 0; i < 30; ++i) bytes += "plain line\r\n";
      bytes += std::string(shift, 'a') + "\r\n" + odd + "\r\n";
      for (int i = 0; i < 30; ++i) bytes += "plain\r\n";
      SCOPED_TRACE(::testing::Message() << Printable(odd) << " shift " << shift);
      CheckSkipping(bytes, bytes.size());
    }
  }
}

}  // namespace
}  // namespace modscout
