// The text screen as the program sees it: R rows by W columns of character
// cells, the program's own cursor (column W + 1 meaning a wrap is pending),
// a scrolling region of rows 1 to R - 1 and a bottom line R that never
// scrolls. Every change is also handed to a renderer that draws it on a real
// terminal; the model itself knows no terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modscout {

// Receives the model's changes, one by one, in the order they happen.
class ScreenRenderer {
 public:
  virtual ~ScreenRenderer() = default;
  // Every cell blank.
  virtual void Clear() = 0;
  // `bytes` put into row `row` from column `column` on; they fit the row.
  virtual void Write(int row, int column, std::string_view bytes) = 0;
  // Rows 1 to R - 1 move up by one; row R - 1 becomes blank.
  virtual void ScrollRegionUp() = 0;
};

class ScreenModel {
 public:
  static constexpr int kStandardRows = 25;
  static constexpr int kStandardColumns = 80;

  // A blank screen of at least the standard size, cursor at row 1, column 1.
  explicit ScreenModel(int rows = kStandardRows, int columns = kStandardColumns);

  // The renderer to tell of every change; nullptr for none. Not owned.
  void SetRenderer(ScreenRenderer* renderer) { renderer_ = renderer; }

  // Takes the system's cursor as the program's cursor. On the bottom line the
  // cursor goes to row R - 1 instead, and the first operation that acts on
  // the screen first scrolls the region up by one row.
  void StartAt(int row, int column);

  // Whether MoveTo accepts the position: the bottom line is allowed, the
  // pending-wrap column is not.
  bool IsValidPosition(int row, int column) const;

  void Clear();
  // The position must be valid (IsValidPosition).
  void MoveTo(int row, int column);
  // Text and a line end, wrapping at column W.
  void ShowLine(std::string_view text);
  // Whether ShowLine of a text of `length` bytes, at `column` of a screen
  // `columns` wide, ends the line first: it is not at column 1, and the text
  // does not fit in the columns left or is 256 bytes or longer.
  static bool EndsLineFirst(int column, int columns, size_t length);
  // Console output: CR goes to column 1, LF does a line end, any other byte
  // is put at the cursor (wrapping first when a wrap is pending).
  void WriteBytes(std::string_view bytes);
  // Column 1 of the next row; on rows R - 1 and R the region scrolls instead
  // and the cursor goes to row R - 1.
  void LineEnd();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return row_; }
  int column() const { return column_; }
  // The W characters of a row (1 to R).
  const std::string& Row(int row) const { return cells_[row - 1]; }

 private:
  // Does the scroll left pending by StartAt, once.
  void SettlePendingScroll();
  // Rows 1 to R - 1 up by one, row R - 1 blank; the cursor is not moved.
  void ScrollRegionUp();
  // Puts one byte at the cursor, doing a line end first when a wrap is
  // pending; bytes are collected into a run for the renderer.
  void PutByte(char byte);
  void FlushRun();

  int rows_;
  int columns_;
  int row_ = 1;
  int column_ = 1;
  bool scroll_pending_ = false;
  std::vector<std::string> cells_;
  ScreenRenderer* renderer_ = nullptr;

  // Bytes put on the current row but not yet handed to the renderer.
  std::string run_;
  int run_row_ = 0;
  int run_column_ = 0;
};

}  // namespace modscout
