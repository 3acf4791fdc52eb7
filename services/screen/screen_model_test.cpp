/*
 * Drives the screen model through its public operations and checks cells, cursor and scroll
 * counts, mostly on the standard 25 by 80 screen. The fixture attaches a second grid as the
 * model's renderer, so each change reaches both, and compares the two row by row once a test body
 * has ended. Table-driven tests reuse one screen for their cases, so those that draw clear it at
 * the start of each case and, where scrolls are counted, reset the counter after the setup. Models
 * built locally in a test have no renderer and are checked by their own state alone.
 */
#include "services/screen/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace modscout {
namespace {

// Replays the renderer calls onto a grid of its own, as a terminal would, so
// that every test also checks that the renderer draws what the model holds.
class ShadowTerminal : public ScreenRenderer {
 public:
  ShadowTerminal(int rows, int columns) : cells_(rows, std::string(columns, ' ')) {}

  void Clear() override {
    for (std::string& row : cells_) row.assign(row.size(), ' ');
  }
  void Write(int row, int column, std::string_view bytes) override {
    // A fatal gtest assertion returns from this function only: a bad write is reported and
    // skipped, the grid keeps its old cells, and the test itself goes on.
    ASSERT_GE(row, 1);
    ASSERT_LE(row, static_cast<int>(cells_.size()));
    ASSERT_GE(column, 1);
    ASSERT_LE(column - 1 + bytes.size(), cells_[row - 1].size()) << "a write past the row's end";
    cells_[row - 1].replace(column - 1, bytes.size(), bytes);
  }
  void ScrollRegionUp() override {
    ++scrolls;
    cells_.erase(cells_.begin());
    // Once the top row is erased, end() - 1 is the bottom line, so the blank row lands just above
    // it. All rows are equally wide, so the new front row can supply the width.
    cells_.insert(cells_.end() - 1, std::string(cells_.front().size(), ' '));
  }

  const std::string& Row(int row) const { return cells_[row - 1]; }
  int scrolls = 0;

 private:
  std::vector<std::string> cells_;
};

class ScreenModelTest : public ::testing::Test {
 protected:
  // Both grids start blank, so attaching the renderer needs no first redraw. The model keeps only
  // a pointer to shadow_, which lives as long as the fixture does.
  ScreenModelTest() { screen_.SetRenderer(&shadow_); }

  // Finds any change the model made without telling the renderer, or told in the wrong order, as
  // far as it shows in the final rows.
  void TearDown() override {
    for (int row = 1; row <= screen_.rows(); ++row) {
      EXPECT_EQ(shadow_.Row(row), screen_.Row(row)) << "renderer differs on row " << row;
    }
  }

  // The row's text without the blanks at its end.
  std::string Text(int row) const {
    const std::string& cells = screen_.Row(row);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is an
    // empty string.
    return cells.substr(0, cells.find_last_not_of(' ') + 1);
  }

  void ExpectCursor(int row, int column) const {
    EXPECT_EQ(screen_.row(), row);
    EXPECT_EQ(screen_.column(), column);
  }

  ScreenModel screen_;
  ShadowTerminal shadow_{ScreenModel::kStandardRows, ScreenModel::kStandardColumns};
};

TEST_F(ScreenModelTest, ClearBlanksEveryRowAndHomesTheCursor) {
  for (int row = 1; row <= 25; ++row) {
    screen_.MoveTo(row, 1);
    // Eighty bytes leave the cursor at the pending-wrap column 81. The next MoveTo drops that
    // wrap, so even the full bottom line causes no scroll.
    screen_.WriteBytes(std::string(80, 'a' + row % 26));
  }
  ASSERT_EQ(Text(25), std::string(80, 'a' + 25 % 26));
  screen_.Clear();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Text(row), "") << "row " << row;
  ExpectCursor(1, 1);
}

TEST_F(ScreenModelTest, ShowLineWrapsAtTheLastColumn) {
  struct Case {
    size_t length;
    std::string row_5;
    std::string row_6;
    int next_row;
  };
  // The text starts in column 1, so only wrapping decides the rows. With 81 bytes the last one
  // wraps to row 6 and the line end goes on to row 7; 160 bytes fill row 6 and end on row 7 as
  // well.
  const Case cases[] = {
      {0, "", "", 6},
      {79, std::string(79, 'x'), "", 6},
      // Exactly one row: the line end only moves down, no empty row follows.
      {80, std::string(80, 'x'), "", 6},
      {81, std::string(80, 'x'), "x", 7},
      {160, std::string(80, 'x'), std::string(80, 'x'), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    screen_.Clear();
    screen_.MoveTo(5, 1);
    screen_.ShowLine(std::string(c.length, 'x'));
    EXPECT_EQ(Text(5), c.row_5);
    EXPECT_EQ(Text(6), c.row_6);
    EXPECT_EQ(Text(7), "");
    ExpectCursor(c.next_row, 1);
  }
}

TEST_F(ScreenModelTest, ShowLineStartsAFreshRowWhenTheTextDoesNotFit) {
  struct Case {
    int column;
    size_t length;
    bool fresh_row;
  };
  // Columns left are 80 - column + 1: column 75 leaves 6, so 7 bytes move to row 4, and column 2
  // leaves 79, so 80 bytes move too.
  const Case cases[] = {
      {75, 6, false},                   // exactly the six columns left
      {75, 7, true},  {1, 300, false},  // the rule never acts in column 1
      {2, 79, false}, {2, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " length " << c.length);
    screen_.Clear();
    screen_.MoveTo(3, c.column);
    screen_.ShowLine(std::string(c.length, 'y'));
    const int text_row = c.fresh_row ? 4 : 3;
    const int text_column = c.fresh_row ? 1 : c.column;
    EXPECT_EQ(screen_.Row(text_row)[text_column - 1], 'y');
    if (c.fresh_row) {
      EXPECT_EQ(Text(3), "");
    }
  }
}

TEST_F(ScreenModelTest, LongTextFromAnyOtherColumnStartsAFreshRow) {
  // With 400 columns, 399 are left from column 2, so both texts would fit and only the 256-byte
  // limit can force the fresh row.
  ScreenModel wide(25, 400);
  wide.MoveTo(3, 2);
  wide.ShowLine(std::string(256, 'z'));  // fits the row, but is 256 long
  EXPECT_EQ(wide.Row(3)[1], ' ');
  EXPECT_EQ(wide.Row(4).substr(0, 256), std::string(256, 'z'));

  wide.MoveTo(10, 2);
  wide.ShowLine(std::string(255, 'z'));
  EXPECT_EQ(wide.Row(10).substr(1, 255), std::string(255, 'z'));
}

TEST_F(ScreenModelTest, LineEndsScrollTheRegionAndKeepTheBottomLine) {
  struct Case {
    int row;
    // Where the text ends up, and the rows around it afterwards.
    int text_row;
    bool scrolled;
  };
  // From row 24 the line end scrolls the region, which takes the text up to row 23 and pushes
  // "top" off row 1. From row 25 the region scrolls too, but the text, written over "low", is
  // outside it.
  const Case cases[] = {
      {23, 23, false},  // the final message's row: nothing scrolls
      {24, 23, true},
      {25, 25, true},  // after MoveTo(25, 1) the text stays on the bottom line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    screen_.Clear();
    shadow_.scrolls = 0;
    screen_.MoveTo(1, 1);
    screen_.ShowLine("top");
    screen_.MoveTo(25, 1);
    screen_.WriteBytes("low");
    screen_.MoveTo(c.row, 1);
    screen_.ShowLine("text");
    EXPECT_EQ(Text(c.text_row), "text");
    ExpectCursor(24, 1);
    EXPECT_EQ(Text(24), "");
    EXPECT_EQ(shadow_.scrolls, c.scrolled ? 1 : 0);
    EXPECT_EQ(Text(1), c.scrolled ? "" : "top");
    if (c.row != 25) {
      EXPECT_EQ(Text(25), "low");
    }
  }
}

TEST_F(ScreenModelTest, PositionsTheCursorMayTake) {
  struct Case {
    int row;
    int column;
    bool valid;
  };
  // Row 255 is within the coordinate limit but beyond the 25 rows, so it is refused by the second
  // check; 32767 and the negative values already fail the first.
  const Case cases[] = {
      {1, 1, true},   {24, 80, true}, {25, 1, true},   {25, 80, true},
      {26, 1, false}, {0, 1, false},  {1, 0, false},   {1, 81, false},
      {-1, 1, false}, {1, -1, false}, {255, 1, false}, {32767, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_.IsValidPosition(c.row, c.column), c.valid) << c.row << "," << c.column;
  }
}

TEST(ScreenModelSize, LargeScreensStillTakeNoCoordinateAbove255) {
  ScreenModel large(300, 300);
  EXPECT_TRUE(large.IsValidPosition(255, 255));
  EXPECT_FALSE(large.IsValidPosition(256, 1));
  // Column 256 exists on this 300-column screen, so only the coordinate limit refuses it.
  EXPECT_FALSE(large.IsValidPosition(1, 256));
  EXPECT_FALSE(large.IsValidPosition(300, 1));  // the bottom line, but above 255
}

TEST(ScreenModelSize, NeverSmallerThanTheStandardScreen) {
  const ScreenModel small(10, 40);
  EXPECT_EQ(small.rows(), 25);
  EXPECT_EQ(small.columns(), 80);
  const ScreenModel tall(40, 132);
  EXPECT_EQ(tall.rows(), 40);
  EXPECT_EQ(tall.columns(), 132);
}

TEST_F(ScreenModelTest, MoveToChangesNothingOnTheScreen) {
  screen_.ShowLine("kept");
  screen_.MoveTo(11, 40);
  EXPECT_EQ(Text(1), "kept");
  ExpectCursor(11, 40);
  screen_.ShowLine("here");
  // Offset 39 is column 40. The 41 columns left there hold the text, so no line end comes before
  // it.
  EXPECT_EQ(screen_.Row(11).substr(39, 4), "here");
}

// The first operation acting on the screen, started with the system cursor
// on the bottom line, scrolls the region once before it acts.
TEST_F(ScreenModelTest, StartOnTheBottomLineScrollsOnceAtTheFirstOperation) {
  struct Case {
    const char* name;
    void (*operate)(ScreenModel&);
    int scrolls;  // the pending one, and any of the operation itself
    const char* row_1;
  };
  // The pending scroll lifts "earlier output" from row 2 to row 1. ShowLine then ends its line on
  // row 24, and that second scroll pushes the text off the screen; Clear scrolls once and then
  // blanks it.
  const Case cases[] = {
      {"ShowLine", [](ScreenModel& s) { s.ShowLine(""); }, 2, ""},
      {"MoveTo", [](ScreenModel& s) { s.MoveTo(2, 1); }, 1, "earlier output"},
      {"WriteBytes", [](ScreenModel& s) { s.WriteBytes("x"); }, 1, "earlier output"},
      {"Clear", [](ScreenModel& s) { s.Clear(); }, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Clear();
    screen_.MoveTo(2, 1);
    screen_.WriteBytes("earlier output");
    shadow_.scrolls = 0;
    screen_.StartAt(25, 7);
    ExpectCursor(24, 7);
    EXPECT_EQ(shadow_.scrolls, 0) << "nothing changes at start";
    EXPECT_EQ(Text(2), "earlier output");
    c.operate(screen_);
    EXPECT_EQ(shadow_.scrolls, c.scrolls);
    EXPECT_EQ(Text(1), c.row_1);
    // Another operation that settles pending scrolls but never scrolls by itself, so a rise in the
    // count here could only be the pending scroll repeated.
    screen_.MoveTo(3, 1);
    EXPECT_EQ(shadow_.scrolls, c.scrolls) << "the pending scroll happens once";
  }
}

TEST_F(ScreenModelTest, StartOnTheBottomLineKeepsTheColumn) {
  screen_.StartAt(25, 7);
  screen_.WriteBytes("x");
  EXPECT_EQ(screen_.Row(24)[6], 'x');
  ExpectCursor(24, 8);
}

TEST_F(ScreenModelTest, UsagePathFromTheBottomLine) {
  screen_.StartAt(25, 1);
  screen_.ShowLine("");
  screen_.ShowLine("usage");
  EXPECT_EQ(Text(23), "usage");
  EXPECT_EQ(Text(24), "");
  ExpectCursor(24, 1);
  // One scroll was pending from the start and each of the two line ends on row 24 adds one; the
  // last of them lifts "usage" from row 24 to row 23.
  EXPECT_EQ(shadow_.scrolls, 3);
}

TEST_F(ScreenModelTest, StartElsewhereKeepsThePosition) {
  screen_.StartAt(4, 1);
  // The empty line moves the cursor from row 4 to row 5, where "usage" is then written. All of
  // this stays above row 24, so no scroll is due.
  screen_.ShowLine("");
  screen_.ShowLine("usage");
  EXPECT_EQ(Text(5), "usage");
  ExpectCursor(6, 1);
  EXPECT_EQ(shadow_.scrolls, 0);
}

TEST_F(ScreenModelTest, WriteBytesAsATerminalDoes) {
  struct Case {
    const char* name;
    int row;
    int column;
    std::string bytes;
    std::vector<std::pair<int, std::string>> rows;
    int cursor_row;
    int cursor_column;
  };
  // In the full-row case the CR takes the cursor from column 81 back to column 1 of row 3, which
  // cancels the wrap, so the LF moves down just one row. An LF on row 25 scrolls the region and
  // continues on row 24, leaving "low" in place.
  const Case cases[] = {
      {"lines", 3, 1, "ab\r\ncd", {{3, "ab"}, {4, "cd"}}, 4, 3},
      {"carriage return overwrites", 3, 1, "abc\rX", {{3, "Xbc"}}, 3, 2},
      {"from the cursor", 3, 5, "ab", {{3, "    ab"}}, 3, 7},
      {"pending wrap",
       3,
       1,
       std::string(80, 'w') + "z",
       {{3, std::string(80, 'w')}, {4, "z"}},
       4,
       2},
      {"full row then line end", 3, 1, std::string(80, 'w') + "\r\n", {{4, ""}}, 4, 1},
      {"line feed on row 24 scrolls", 24, 1, "one\r\ntwo", {{23, "one"}, {24, "two"}}, 24, 4},
      {"line feed on the bottom line", 25, 1, "low\r\nup", {{25, "low"}, {24, "up"}}, 24, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Clear();
    screen_.MoveTo(c.row, c.column);
    screen_.WriteBytes(c.bytes);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(Text(row), text) << "row " << row;
    ExpectCursor(c.cursor_row, c.cursor_column);
  }
}

TEST_F(ScreenModelTest, ErrorReportAfterAShowLineLeavesTheRowsItShould) {
  screen_.Clear();
  screen_.ShowLine("progress");
  // ShowLine has left the cursor at the start of row 2, so the leading line end leaves that row
  // empty and the message lands on row 3. Its closing line end and the next leading one leave row
  // 4 empty in the same way.
  screen_.WriteBytes("\r\nFile not found in module MODSCOUT at address 0003:0066\r\n");
  screen_.WriteBytes("\r\nHit any key to return to system");
  EXPECT_EQ(Text(1), "progress");
  EXPECT_EQ(Text(2), "");
  EXPECT_EQ(Text(3), "File not found in module MODSCOUT at address 0003:0066");
  EXPECT_EQ(Text(4), "");
  EXPECT_EQ(Text(5), "Hit any key to return to system");
}

}  // namespace
}  // namespace modscout
