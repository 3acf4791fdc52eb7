// The Linux terminal behind the screen and the keyboard: raw mode, ANSI
// output, size, cursor position, key bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace modscout::os {

// How long the rest of a key's escape sequence may take to follow its first
// bytes.
inline constexpr int kKeySequenceRestMs = 30;

// Key bytes the keyboard terminal has waiting, waiting at most timeout_ms
// for the first one (0: never waits). Empty when none came.
std::string ReadTerminalBytes(int timeout_ms);

// Drops every key byte already typed.
void DiscardTerminalInput();

// Blocks until one key byte is typed (the bytes that came with it are taken
// too). Returns at once when there is no keyboard terminal or it is gone.
void WaitForTerminalKey();

enum class KeyboardWait {
  kReady,  // key bytes may be read now
  kGone,   // the keyboard terminal was hung up or is missing
};
// Sleeps in the kernel until the keyboard terminal has bytes to read (at once
// when key bytes are already held). Standard output is sent first. A signal
// that asks for a repaint wakes it; the repaint is done and the wait goes on.
KeyboardWait WaitForKeyboardInput();

// Whether standard input / standard output is a terminal.
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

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

// Whether a screen terminal can show the program's screen: it can place the
// cursor (TERM is set and not "dumb") and is at least `needed` when its size
// is known.
bool CanDrawScreen(const char* term, std::optional<TerminalSize> size, TerminalSize needed);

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

// For the screen output: the screen terminal's descriptor (-1: none), and
// whether the screen is taken over (set with the signals held back; given
// back, no repaint is asked for any more).
int ScreenTerminalFd();
bool ScreenTakenOver();
void SetScreenTakenOver(bool taken_over);

// The function that draws the whole screen anew from the program's model,
// called from ordinary code (never in a signal handler) when the program was
// continued or the terminal's size changed while the screen was taken over.
void SetScreenRepaint(void (*repaint)());
// Calls it if a signal asked for a repaint since the last one.
void RepaintScreenIfAsked();
}  // namespace modscout::os
