// The screen terminal's output: ANSI/VT100 control sequences collected
// and sent in one write, the cursor placed only where it is not already.
#include "os/screen_output.h"

#include <string>

#include "os/file.h"
#include "os/signals.h"
#include "os/terminal.h"

namespace modscout::os {
namespace {

std::string g_screen_output;
// The size the screen is used with, from TakeOverScreen on.
int g_screen_rows = 0;
int g_screen_columns = 0;
// Where the terminal's cursor stands after our last output; 0 when unknown.
int g_known_row = 0;
int g_known_column = 0;

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Normal colours, region 1 .. rows - 1 (which homes the cursor), no
// auto-wrap, cursor mark hidden.
std::string TakeOverBytes() {
  return "\x1b[m\x1b[1;" + std::to_string(g_screen_rows - 1) + "r\x1b[?7l\x1b[?25l";
}

void PlaceCursor(int row, int column) {
  if (g_known_row == row && g_known_column == column) return;
  g_screen_output += CursorTo(row, column);
  g_known_row = row;
  g_known_column = column;
}

// Control bytes would act on the terminal instead of showing: each is shown
// as one '?' so that every byte still takes one cell.
bool IsTerminalControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f);
}

}  // namespace

void TakeOverScreen(int rows, int columns) {
  if (ScreenTerminalFd() < 0) return;
  const SignalsHeldBack held;
  g_screen_rows = rows;
  g_screen_columns = columns;
  SetScreenTakenOver(true);
  g_screen_output += TakeOverBytes();
  g_known_row = 1;
  g_known_column = 1;
}

void ReleaseScreen(int row, int column) {
  if (ScreenTerminalFd() < 0) return;
  const SignalsHeldBack held;
  if (column > g_screen_columns) column = g_screen_columns;
  g_screen_output += "\x1b[r\x1b[?7h" + CursorTo(row, column) + "\x1b[?25h";
  g_known_row = row;
  g_known_column = column;
  FlushScreenTerminal();
  SetScreenTakenOver(false);
}

void BeginScreenRepaint() {
  if (ScreenTerminalFd() < 0 || !ScreenTakenOver()) return;
  g_screen_output = TakeOverBytes() + "\x1b[H\x1b[2J";
  g_known_row = 1;
  g_known_column = 1;
}

void ClearScreenTerminal() {
  if (ScreenTerminalFd() < 0) return;
  g_screen_output += "\x1b[H\x1b[2J";
  g_known_row = 1;
  g_known_column = 1;
}

void WriteScreenAt(int row, int column, std::string_view bytes) {
  if (ScreenTerminalFd() < 0 || bytes.empty()) return;
  PlaceCursor(row, column);
  bool position_certain = true;
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (IsTerminalControl(code)) {
      g_screen_output += '?';
    } else {
      g_screen_output += byte;
      // A terminal may join bytes above 127 into fewer characters.
      if (code >= 0x80) position_certain = false;
    }
  }
  const int next_column = column + static_cast<int>(bytes.size());
  if (position_certain && next_column <= g_screen_columns) {
    g_known_column = next_column;
  } else {
    g_known_row = 0;  // at the last column, or uncertain: place it next time
    g_known_column = 0;
  }
}

void ScrollScreenRegionUp() {
  if (ScreenTerminalFd() < 0) return;
  // A line feed on the region's last row scrolls the region alone.
  PlaceCursor(g_screen_rows - 1, 1);
  g_screen_output += '\n';
}

void PlaceScreenCursor(int row, int column) {
  if (ScreenTerminalFd() < 0) return;
  PlaceCursor(row, column > g_screen_columns ? g_screen_columns : column);
}

void FlushScreenTerminal() {
  if (ScreenTerminalFd() < 0 || g_screen_output.empty()) return;
  WriteEveryByte(ScreenTerminalFd(), g_screen_output);
  g_screen_output.clear();
}

}  // namespace modscout::os
