// What the program shows on the screen terminal, as ANSI/VT100 control
// sequences: collected, and sent by Flush. Every function does nothing
// without a screen terminal (see Terminal::OpenScreen).
#pragma once

#include <string>
#include <string_view>

namespace modscout::os {

// The screen terminal's output of one run, owned by its Terminal: the bytes
// not yet sent, the size the screen is used with, and where the terminal's
// cursor stands after them, so that it is placed only where it is not already.
class ScreenOutput {
 public:
  ScreenOutput() = default;
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  // Scrolling region 1 .. rows - 1, auto-wrap off, normal colours, cursor
  // mark hidden. `columns` is the width the screen is used with.
  void TakeOver(int rows, int columns);
  // Everything TakeOver changed put back, the cursor mark shown at
  // (row, column).
  void Release(int row, int column);

  // Starts a repaint: output not yet sent is dropped, the screen set up again
  // as TakeOver does and cleared.
  void BeginRepaint();

  void Clear();
  // Bytes on one row from (row, column) on.
  void WriteAt(int row, int column, std::string_view bytes);
  // Rows 1 .. rows - 1 of the region move up by one.
  void ScrollRegionUp();
  // Puts the terminal's cursor at (row, column), the last column for any
  // column beyond it.
  void PlaceCursor(int row, int column);
  // Sends what the functions above have produced.
  void Flush();
  // Something else was written to the terminal: its cursor is placed
  // afresh next time.
  void ForgetCursor() {
    known_row_ = 0;
    known_column_ = 0;
  }

 private:
  void MoveCursorTo(int row, int column);
  std::string TakeOverBytes() const;

  std::string pending_;
  // The size the screen is used with, from TakeOver on.
  int rows_ = 0;
  int columns_ = 0;
  // Where the terminal's cursor stands after our last output; 0 when unknown.
  int known_row_ = 0;
  int known_column_ = 0;
};

}  // namespace modscout::os
