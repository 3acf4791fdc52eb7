// What the program shows on the screen terminal, as ANSI/VT100 control
// sequences: collected, and sent by FlushScreenTerminal. Every function does
// nothing without a screen terminal (see OpenScreenTerminal).
#pragma once

#include <string_view>

namespace modscout::os {

// Scrolling region 1 .. rows - 1, auto-wrap off, normal colours, cursor mark
// hidden. `columns` is the width the screen is used with.
void TakeOverScreen(int rows, int columns);
// Everything TakeOverScreen changed put back, the cursor mark shown at
// (row, column).
void ReleaseScreen(int row, int column);

// Starts a repaint: output not yet sent is dropped, the screen set up again
// as TakeOverScreen does and cleared.
void BeginScreenRepaint();

void ClearScreenTerminal();
// Bytes on one row from (row, column) on.
void WriteScreenAt(int row, int column, std::string_view bytes);
// Rows 1 .. rows - 1 of the region move up by one.
void ScrollScreenRegionUp();
// Puts the terminal's cursor at (row, column), the last column for any
// column beyond it.
void PlaceScreenCursor(int row, int column);
// Sends what the functions above have produced.
void FlushScreenTerminal();

}  // namespace modscout::os
