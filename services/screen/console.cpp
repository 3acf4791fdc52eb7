// The console: the program's model of the text screen, drawn on the
// terminal, the console flags, and standard output when it is not the
// console.
#include "services/screen/console.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "os/file.h"
#include "os/screen_output.h"
#include "os/signals.h"
#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/errors/error_numbers.h"
#include "services/errors/run_error.h"
#include "services/screen/screen_model.h"

namespace modscout {

void Console::TerminalRenderer::Clear() { output_.Clear(); }

void Console::TerminalRenderer::Write(int row, int column, std::string_view bytes) {
  output_.WriteAt(row, column, bytes);
}

void Console::TerminalRenderer::ScrollRegionUp() { output_.ScrollRegionUp(); }

Console::Console(os::Terminal& terminal)
    : terminal_(terminal), screen_output_(terminal.screen()), renderer_(terminal.screen()) {}

// The terminal may outlive the console: its repaint no longer reaches here.
Console::~Console() { terminal_.SetRepaint(nullptr); }

void Console::Start() {
  input_is_console_ = os::StandardInputIsTerminal();
  output_is_console_ = os::StandardOutputIsTerminal();
  output_is_terminal_ = output_is_console_;
  os::InstallSignalHandlers();
  terminal_.EnterRawMode();
  if (!terminal_.OpenScreen()) return;  // no terminal at all: the model alone

  const std::optional<os::TerminalSize> size = terminal_.ScreenSize();
  if (!os::CanDrawScreen(std::getenv("TERM"), size,
                         {ScreenModel::kStandardRows, ScreenModel::kStandardColumns})) {
    // Too small, or no cursor placement: the dialogue as plain lines on
    // standard output, as when it is redirected, and the model alone.
    output_is_console_ = false;
    return;
  }
  has_screen_terminal_ = true;
  // Called by the terminal in ordinary code, after a stop or a change of
  // size: the signal handler only asks for it.
  terminal_.SetRepaint([this] { Repaint(); });
  if (size) model_ = ScreenModel(size->rows, size->columns);
  model_.SetRenderer(&renderer_);
  if (const std::optional<os::CursorPosition> cursor = terminal_.QueryCursorPosition()) {
    model_.StartAt(cursor->row, cursor->column);
  }
}

void Console::ClearScreen() {
  TakeOverScreen().Clear();
  FlushScreen();
}

void Console::MoveCursor(int row, int column, Where where) {
  if (!model_.IsValidPosition(row, column)) throw RunError(kIllegalFunctionCall, where);
  TakeOverScreen().MoveTo(row, column);
  FlushScreen();
}

void Console::ShowLine(const Text& text) {
  if (output_is_console_) {
    TakeOverScreen().ShowLine(text);
    FlushScreen();
    return;
  }
  line_bytes_.clear();
  if (ScreenModel::EndsLineFirst(standard_output_column_, model_.columns(), text.size())) {
    line_bytes_ += "\r\n";
  }
  line_bytes_ += text;
  line_bytes_ += "\r\n";
  WriteToStandardOutput(line_bytes_);
  standard_output_column_ = 1;
}

void Console::WriteBytes(std::string_view bytes) {
  if (output_is_console_) {
    TakeOverScreen().WriteBytes(bytes);
    FlushScreen();
    return;
  }
  WriteToStandardOutput(bytes);
  for (char byte : bytes) {
    standard_output_column_ = (byte == '\r' || byte == '\n') ? 1 : standard_output_column_ + 1;
  }
}

void Console::SuspendForCommand() {
  screen_taken_over_when_suspended_ = screen_taken_over_;
  GiveBackScreen();
  terminal_.LeaveRawMode();
}

void Console::ResumeAfterCommand() {
  terminal_.EnterRawMode();
  if (!has_screen_terminal_) return;
  // Asked before the region is set again, which would home the cursor.
  const std::optional<os::CursorPosition> cursor = terminal_.QueryCursorPosition();
  if (screen_taken_over_when_suspended_) TakeOverScreen();
  if (cursor) {
    ScreenModel& model = TakeOverScreen();
    const int row = std::clamp(cursor->row, 1, model.rows());
    model.MoveTo(row, std::clamp(cursor->column, 1, model.columns()));
    if (row == model.rows()) model.LineEnd();
  }
  FlushScreen();
}

void Console::RepeatPromptWhereSeen(std::string_view prompt) {
  if (!input_is_console_ || os::StandardOutputIsTerminal() || os::StandardErrorIsStandardOutput()) {
    return;
  }
  os::FlushStandardOutput();
  os::WriteEveryByte(2, std::string(prompt) + "\n");
  // Where the terminal's cursor stands is no longer known.
  screen_output_.ForgetCursor();
}

void Console::GiveBackTerminal() {
  GiveBackScreen();
  screen_output_.Flush();
  terminal_.LeaveRawMode();
}

ScreenModel& Console::TakeOverScreen() {
  if (has_screen_terminal_ && !screen_taken_over_) {
    screen_output_.TakeOver(model_.rows(), model_.columns());
    screen_taken_over_ = true;
  }
  return model_;
}

void Console::FlushScreen() {
  terminal_.RepaintIfAsked();
  if (screen_taken_over_) screen_output_.PlaceCursor(model_.row(), model_.column());
  screen_output_.Flush();
}

// The terminal's size may have changed since the model was made: only what
// it can show is drawn.
void Console::Repaint() {
  if (!screen_taken_over_) return;
  int rows = model_.rows();
  int columns = model_.columns();
  if (const std::optional<os::TerminalSize> size = terminal_.ScreenSize()) {
    rows = std::min(rows, size->rows);
    columns = std::min(columns, size->columns);
  }
  screen_output_.BeginRepaint();
  for (int row = 1; row <= rows; ++row) {
    std::string_view cells = std::string_view(model_.Row(row)).substr(0, columns);
    const size_t last = cells.find_last_not_of(' ');
    if (last != std::string_view::npos) screen_output_.WriteAt(row, 1, cells.substr(0, last + 1));
  }
  screen_output_.PlaceCursor(model_.row(), model_.column());
  screen_output_.Flush();
}

void Console::GiveBackScreen() {
  if (!screen_taken_over_) return;
  screen_output_.Release(model_.row(), model_.column());
  screen_taken_over_ = false;
}

// Held for a file or a pipe, sent at once to a terminal that shows the
// dialogue as plain lines.
void Console::WriteToStandardOutput(std::string_view bytes) {
  os::WriteStandardOutput(bytes);
  if (output_is_terminal_) os::FlushStandardOutput();
}

}  // namespace modscout
