// The console behind the screen services: whether standard input and
// output are the console, the terminal taken over and given back, and the
// output that the error report and the built-in interpreter write.
#pragma once

#include <memory>
#include <string_view>

#include "services/console/screen_model.h"
#include "services/text.h"

namespace modscout::os {
class Terminal;
}  // namespace modscout::os

namespace modscout {

// The console of one run, owned by the run: the screen model, the console
// flags, and the state of the run's terminal (taken over, lent to a
// command).
class Console {
 public:
  explicit Console(os::Terminal& terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Console flags, signal handlers, raw keyboard, the screen's size and the
// system cursor as the program's cursor.
void StartConsole();

bool StandardInputIsConsole();
bool StandardOutputIsConsole();

// Console output (the error report, the built-in interpreter): on the screen
// at the program's cursor, teletype style, when standard output is the
// console; otherwise written to standard output.
void WriteConsoleBytes(std::string_view bytes);
// Hands the terminal to a command in the state found at start (visible
// cursor at the program's cursor), and takes it back afterwards, the
// program's cursor then being where the command left the terminal's cursor.
void LendConsoleToCommand();
void TakeBackConsoleFromCommand();
// For the screen services: the model, with the terminal taken over first
// when this is the first operation that acts on the screen; sending its
// changes to the terminal; a line on standard output when that is not the
// console.
ScreenModel& ActOnScreen();
void ShowOnTerminal();
void ShowLineRedirected(const Text& text);

// Bytes were written to the screen terminal past the screen services (on
// standard error): the terminal's cursor is no longer known.
void ScreenTerminalWrittenBeside();

// The terminal back as found at start (mode, scrolling region, auto-wrap),
// its cursor shown at the program's cursor. Channels are not touched.
void ReleaseConsole();

}  // namespace modscout
