// The console of one run: the program's model of the text screen, drawn on
// the run's terminal, whether standard input and output are the
// console, the terminal taken over and given back, and standard output when
// it is not the console.
#pragma once

#include <string_view>

#include "services/errors/where.h"
#include "services/screen/screen_model.h"
#include "services/text/text.h"

namespace modscout::os {
class ScreenOutput;
class Terminal;
}  // namespace modscout::os

namespace modscout {

class Console {
 public:
  // On the run's terminal, which must outlive it; nothing of the terminal is
  // looked at before Start.
  explicit Console(os::Terminal& terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Console flags, signal handlers, raw keyboard, the screen's size and the
  // system cursor as the program's cursor.
  void Start();

  bool StandardInputIsConsole() const { return input_is_console_; }
  bool StandardOutputIsConsole() const { return output_is_console_; }

  // The program's screen as the operations below have left it.
  const ScreenModel& screen() const { return model_; }

  // The screen services: each acts on the model, the terminal being taken
  // over first by the first of them, and sends the change to the terminal.
  void ClearScreen();
  // Rows 1 to 25 and columns 1 to 80 of the standard screen; anything else
  // is error 5.
  void MoveCursor(int row, int column, Where where = Where::current());
  // Text and a line end; a plain line on standard output when that is not
  // the console, the model then left alone.
  void ShowLine(const Text& text);

  // Console output (the error report, the built-in interpreter): on the
  // screen at the program's cursor, as a terminal writes them, when standard output is
  // the console; otherwise written to standard output.
  void WriteBytes(std::string_view bytes);

  // Leaves the terminal to a command in the state found at start (visible
  // cursor at the program's cursor), and takes it over again afterwards,
  // the program's cursor then being where the command left the terminal's
  // cursor.
  void SuspendForCommand();
  void ResumeAfterCommand();

  // The key prompt, written to standard error at once as well when
  // standard input is the terminal but standard output goes elsewhere (a
  // file, a pipe), so that the terminal shows what the program waits for;
  // not when standard error is the very file standard output is.
  void RepeatPromptWhereSeen(std::string_view prompt);

  // The terminal back as found at start (mode, scrolling region, auto-wrap),
  // its cursor shown at the program's cursor.
  void GiveBackTerminal();

 private:
  // Shows the model's changes on the screen terminal.
  class TerminalRenderer : public ScreenRenderer {
   public:
    explicit TerminalRenderer(os::ScreenOutput& output) : output_(output) {}
    void Clear() override;
    void Write(int row, int column, std::string_view bytes) override;
    void ScrollRegionUp() override;

   private:
    os::ScreenOutput& output_;
  };

  // The model, with the terminal taken over first when this is the first
  // operation that acts on the screen.
  ScreenModel& TakeOverScreen();
  // Sends the model's changes and its cursor to the terminal, after the
  // repaint a signal may have asked for.
  void FlushScreen();
  // Draws every row of the model anew, as far as the terminal shows them.
  void Repaint();
  // The terminal as found at start, its cursor shown at the program's cursor.
  void GiveBackScreen();
  // Bytes for standard output when it is not the console.
  void WriteToStandardOutput(std::string_view bytes);

  os::Terminal& terminal_;
  os::ScreenOutput& screen_output_;
  bool input_is_console_ = false;
  bool output_is_console_ = false;
  // Standard output is a terminal: lines written there as plain lines are
  // sent at once, so that each shows when it is shown.
  bool output_is_terminal_ = false;
  bool has_screen_terminal_ = false;
  // The terminal is set up for the model (region, no auto-wrap, hidden
  // cursor mark); that happens at the first operation acting on the screen.
  bool screen_taken_over_ = false;
  bool screen_taken_over_when_suspended_ = false;
  // Column of standard output counted from the last line end written there,
  // when it is not the console.
  int standard_output_column_ = 1;
  // The bytes of a plain line on standard output, kept from one line to the
  // next.
  Text line_bytes_;
  ScreenModel model_;
  TerminalRenderer renderer_;
};

}  // namespace modscout
