// The Linux terminal behind the screen and the keyboard: raw mode, ANSI
// output, size, cursor position, key bytes.
#pragma once

#include <signal.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace modscout::os {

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

// Signal handling for the run:
// - every signal that ends the process by default puts the terminals back as
//   found (mode, scrolling region, auto-wrap, cursor mark), sends the held
//   standard output, ends a running command with the same signal, then ends
//   the process by that signal;
// - SIGTSTP puts the terminals back and stops; SIGCONT takes them back (raw
//   mode now, the screen through a repaint) when in the foreground; SIGWINCH
//   asks for a repaint;
// - a write to a closed pipe or beyond the file-size limit fails instead of
//   killing.
void InstallSignalHandlers();
// Whether `signal_number` was ignored when InstallSignalHandlers ran, so that
// a started program inherits that instead of the default action.
bool SignalWasIgnoredAtStart(int signal_number);

// While alive, the signals handled above wait: for changes of the state their
// handlers read, and around starting a command.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  // The signal mask in force before.
  const sigset_t& mask_before() const { return mask_before_; }

 private:
  sigset_t mask_before_;
};

// The command process running now (0: none), which a signal that ends this
// program ends too. Set and cleared with the signals held back, and cleared
// before the process is reaped.
void SetCommandProcess(pid_t process);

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
// cursor (TERM is set and not "dumb") and is at least 80x25 when its size is
// known.
bool CanDrawScreen(const char* term, std::optional<TerminalSize> size);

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

// The function that draws the whole screen anew from the program's model,
// called from ordinary code (never in a signal handler) when the program was
// continued or the terminal's size changed while the screen was taken over.
void SetScreenRepaint(void (*repaint)());
// Calls it if a signal asked for a repaint since the last one.
void RepaintScreenIfAsked();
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

// Writes every byte to standard output; a refused write is dropped. The
// bytes are collected and passed on in large pieces: before standard input
// is read, before another program starts, and when the program ends (by a
// signal too).
void WriteStandardOutput(std::string_view bytes);
void FlushStandardOutput();

// The next byte of a redirected standard input; nothing at its end (or when
// it cannot be read any more).
std::optional<char> ReadStandardInputByte();

}  // namespace modscout::os
