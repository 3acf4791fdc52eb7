// The Linux terminal behind the screen and the keyboard: raw mode, ANSI
// output, size, cursor position, key bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/screen_output.h"

namespace modscout::os {

// How long the rest of a key's escape sequence may take to follow its first
// bytes.
inline constexpr int kKeySequenceRestMs = 30;

enum class KeyboardWait {
  kReady,  // key bytes may be read now
  kGone,   // the keyboard terminal was hung up or is missing
};

struct TerminalSize {
  int rows;
  int columns;
};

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

// Whether standard input / standard output is a terminal.
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// Whether a screen terminal can show the program's screen: it can place the
// cursor (TERM is set and not "dumb") and is at least `needed` when its size
// is known.
bool CanDrawScreen(const char* term, std::optional<TerminalSize> size, TerminalSize needed);

// The terminals of the run: the keyboard (standard input when it is a
// terminal) and the screen terminal with its output. Made at the start of
// the run, which owns it; nothing is looked at or opened before the first
// call that needs it. The descriptors and modes that the signal handlers
// need are kept where they can read them (signal_hooks.h), and stay open
// for the process's life.
class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Key bytes the keyboard terminal has waiting, waiting at most timeout_ms
  // for the first one (0: never waits). Empty when none came.
  std::string ReadBytes(int timeout_ms);

  // Drops every key byte already typed.
  void DiscardInput();

  // Blocks until one key byte is typed (the bytes that came with it are
  // taken too). Returns at once when there is no keyboard terminal or it is
  // gone.
  void WaitForKey();

  // Sleeps in the kernel until the keyboard terminal has bytes to read (at
  // once when key bytes are already held). Standard output is sent first. A
  // signal that asks for a repaint wakes it; the repaint is done and the
  // wait goes on.
  KeyboardWait WaitForKeyboardInput();

  // Keyboard: raw mode on, or back to the mode found at start. Both do
  // nothing without a keyboard terminal.
  void EnterRawMode();
  void LeaveRawMode();
  // Whether, in raw mode, the keyboard's interrupt, quit and suspend keys
  // send their signals, as the mode found at start has them do (true), or
  // are read as key bytes (false, from the start on).
  void SetKeyboardSignals(bool on);
  bool keyboard_signals() const { return keyboard_signals_; }
  // The byte the keyboard's interrupt key (Ctrl-C) sends while it is read
  // as a key: the interrupt character of the mode found at start, when that
  // mode has the keys send signals. None before raw mode or without one.
  std::optional<char> InterruptByte() const;

  // The screen terminal: standard output when it is a terminal, else the
  // controlling terminal when there is one. False when there is none; the
  // screen functions below and the screen output then do nothing.
  bool OpenScreen();
  std::optional<TerminalSize> ScreenSize() const;

  // Asks the screen terminal where its cursor stands. Key bytes that arrive
  // meanwhile are kept for ReadBytes.
  std::optional<CursorPosition> QueryCursorPosition();

  // What is drawn on the screen terminal.
  ScreenOutput& screen() { return screen_; }

  // The function that draws the whole screen anew from the program's model,
  // called from ordinary code (never in a signal handler) when the program
  // was continued or the terminal's size changed while the screen was taken
  // over; an empty one for none.
  void SetRepaint(std::function<void()> repaint);
  // Calls it if a signal asked for a repaint since the last one.
  void RepaintIfAsked();

 private:
  int KeyboardFd();
  KeyboardWait SleepUntilKeyboardReady(int keyboard);
  void ChooseReplyFd();

  bool keyboard_checked_ = false;
  bool keyboard_mode_saved_ = false;
  bool keyboard_signals_ = false;
  bool screen_opened_here_ = false;  // the controlling terminal, opened by us
  int reply_fd_ = -1;                // where the screen terminal's answers arrive
  bool reply_fd_is_keyboard_ = false;
  bool cursor_query_unanswered_ = false;
  std::string pending_keys_;  // read from the keyboard, not yet handed out
  std::function<void()> repaint_;
  ScreenOutput screen_;
};

}  // namespace modscout::os
