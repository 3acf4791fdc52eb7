// The Linux terminal behind the screen and the keyboard: raw mode, ANSI
// output, size, cursor position, key bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace modscout::platform {

// Key bytes the keyboard terminal has waiting, waiting at most timeout_ms
// for the first one (0: never waits). Empty when none came.
std::string ReadTerminalBytes(int timeout_ms);

// Drops every key byte already typed.
void DiscardTerminalInput();

// Blocks until one key byte is typed (the bytes that came with it are taken
// too). Returns at once when there is no keyboard terminal or it is gone.
void WaitForTerminalKey();

// Whether standard input / standard output is a terminal.
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// Restores the terminals when the process is killed (SIGTERM, SIGHUP,
// SIGINT), and makes a write to a closed pipe fail instead of killing.
void InstallSignalHandlers();
// Whether `signal_number` was ignored when InstallSignalHandlers ran, so that
// a started program inherits that instead of the default action.
bool SignalWasIgnoredAtStart(int signal_number);

// Keyboard (standard input when it is a terminal): raw mode on, or back to
// the mode found at start. Both do nothing without a keyboard terminal.
void EnterRawMode();
void LeaveRawMode();

// The screen terminal: standard output when it is a terminal, else the
// controlling terminal when there is one. False when there is none; every
// screen function below then does nothing.
bool OpenScreenTerminal();

struct TerminalSize {
  int rows;
  int columns;
};
std::optional<TerminalSize> ScreenTerminalSize();

struct CursorPosition {
  int row;     // from 1
  int column;  // from 1
};
// A cursor report ESC [ row ; column R found in terminal input.
struct CursorReply {
  size_t start;   // where it begins in the input
  size_t length;  // how many bytes it takes
  CursorPosition position;
};
// The first complete cursor report in `bytes`, if any.
std::optional<CursorReply> FindCursorReply(std::string_view bytes);

// Asks the screen terminal where its cursor stands. Key bytes that arrive
// meanwhile are kept for ReadTerminalBytes.
std::optional<CursorPosition> QueryCursorPosition();

// Scrolling region 1 .. rows - 1, auto-wrap off, normal colours, cursor mark
// hidden. `columns` is the width the screen is used with.
void TakeOverScreen(int rows, int columns);
// Everything TakeOverScreen changed put back, the cursor mark shown at
// (row, column).
void ReleaseScreen(int row, int column);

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

// Writes every byte to standard output; a refused write is dropped. The
// bytes are collected and passed on in large pieces: before standard input
// is read, before another program starts, and when the program ends (by a
// signal too).
void WriteStandardOutput(std::string_view bytes);
void FlushStandardOutput();

// The next byte of a redirected standard input; nothing at its end (or when
// it cannot be read any more).
std::optional<char> ReadStandardInputByte();

}  // namespace modscout::platform
