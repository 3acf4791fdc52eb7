// The screen terminal's output: ANSI/VT100 control sequences collected
// and sent in one write, the cursor placed only where it is not already.
#include "os/screen_output.h"

#include <string>

#include "os/file.h"
#include "os/signal_hooks.h"
#include "os/signals.h"

namespace modscout::os {
namespace {

int ScreenFd() { return g_terminals_for_signals.screen_fd; }

// Taken over or given back with the signals held back: their handlers put
// the screen back as found, and ask for a repaint, only while it is taken
// over.
void SetTakenOver(bool taken_over) {
  g_terminals_for_signals.screen_taken_over = taken_over ? 1 : 0;
  // What a command shows next is not the program's.
  if (!taken_over) g_terminals_for_signals.repaint_wanted = 0;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Control bytes would act on the terminal instead of showing: each is shown
// as one '?' so that every byte still takes one cell.
bool IsTerminalControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f);
}

}  // namespace

// Normal colours, region 1 .. rows - 1 (which homes the cursor), no
// auto-wrap, cursor mark hidden.
std::string ScreenOutput::TakeOverBytes() const {
  return "\x1b[m\x1b[1;" + std::to_string(rows_ - 1) + "r\x1b[?7l\x1b[?25l";
}

void ScreenOutput::MoveCursorTo(int row, int column) {
  if (known_row_ == row && known_column_ == column) return;
  pending_ += CursorTo(row, column);
  known_row_ = row;
  known_column_ = column;
}

void ScreenOutput::TakeOver(int rows, int columns) {
  if (ScreenFd() < 0) return;
  const SignalsHeldBack held;
  rows_ = rows;
  columns_ = columns;
  SetTakenOver(true);
  pending_ += TakeOverBytes();
  known_row_ = 1;
  known_column_ = 1;
}

void ScreenOutput::Release(int row, int column) {
  if (ScreenFd() < 0) return;
  const SignalsHeldBack held;
  if (column > columns_) column = columns_;
  pending_ += "\x1b[r\x1b[?7h" + CursorTo(row, column) + "\x1b[?25h";
  known_row_ = row;
  known_column_ = column;
  Flush();
  SetTakenOver(false);
}

void ScreenOutput::BeginRepaint() {
  if (ScreenFd() < 0 || g_terminals_for_signals.screen_taken_over == 0) return;
  pending_ = TakeOverBytes() + "\x1b[H\x1b[2J";
  known_row_ = 1;
  known_column_ = 1;
}

void ScreenOutput::Clear() {
  if (ScreenFd() < 0) return;
  pending_ += "\x1b[H\x1b[2J";
  known_row_ = 1;
  known_column_ = 1;
}

void ScreenOutput::WriteAt(int row, int column, std::string_view bytes) {
  if (ScreenFd() < 0 || bytes.empty()) return;
  MoveCursorTo(row, column);
  bool position_certain = true;
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (IsTerminalControl(code)) {
      pending_ += '?';
    } else {
      pending_ += byte;
      // A terminal may join bytes above 127 into fewer characters.
      if (code >= 0x80) position_certain = false;
    }
  }
  const int next_column = column + static_cast<int>(bytes.size());
  if (position_certain && next_column <= columns_) {
    known_column_ = next_column;
  } else {
    known_row_ = 0;  // at the last column, or uncertain: place it next time
    known_column_ = 0;
  }
}

void ScreenOutput::ScrollRegionUp() {
  if (ScreenFd() < 0) return;
  // A line feed on the region's last row scrolls the region alone.
  MoveCursorTo(rows_ - 1, 1);
  pending_ += '\n';
}

void ScreenOutput::PlaceCursor(int row, int column) {
  if (ScreenFd() < 0) return;
  MoveCursorTo(row, column > columns_ ? columns_ : column);
}

void ScreenOutput::Flush() {
  if (ScreenFd() < 0 || pending_.empty()) return;
  WriteEveryByte(ScreenFd(), pending_);
  pending_.clear();
}

}  // namespace modscout::os
