// The console: the program's model of the text screen, mirrored onto the
// terminal, the console flags, and standard output when it is redirected.
#include "services/console/console.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/screen_output.h"
#include "os/signals.h"
#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/console/screen_model.h"
#include "services/run_context.h"

namespace modscout {
namespace {

// Shows the model's changes on the screen terminal.
class TerminalMirror : public ScreenMirror {
 public:
  explicit TerminalMirror(os::ScreenOutput& screen) : screen_(screen) {}
  void Clear() override { screen_.Clear(); }
  void Write(int row, int column, std::string_view bytes) override {
    screen_.WriteAt(row, column, bytes);
  }
  void ScrollRegionUp() override { screen_.ScrollRegionUp(); }

 private:
  os::ScreenOutput& screen_;
};

}  // namespace

struct Console::State {
  explicit State(os::Terminal& run_terminal)
      : terminal(run_terminal), screen(run_terminal.screen()), mirror(run_terminal.screen()) {}

  os::Terminal& terminal;
  os::ScreenOutput& screen;
  bool input_is_console = false;
  bool output_is_console = false;
  // Standard output is a terminal: lines written there as plain lines are
  // sent at once, so that each shows when it is shown.
  bool output_is_terminal = false;
  bool has_screen_terminal = false;
  // The terminal is set up for the model (region, no auto-wrap, hidden
  // cursor mark); that happens at the first operation acting on the screen.
  bool screen_taken_over = false;
  bool screen_lent_while_taken_over = false;
  // Column of standard output counted from the last line end written there,
  // when it is not the console.
  int redirected_column = 1;
  // The bytes of a line shown there, kept from one line to the next.
  Text redirected_line;
  ScreenModel model;
  TerminalMirror mirror;
};

Console::Console(os::Terminal& terminal) : state_(std::make_unique<State>(terminal)) {}
Console::~Console() = default;

namespace {

Console::State& TheConsole() { return TheRun().console().state(); }

}  // namespace

ScreenModel& ActOnScreen() {
  Console::State& console = TheConsole();
  if (console.has_screen_terminal && !console.screen_taken_over) {
    console.screen.TakeOver(console.model.rows(), console.model.columns());
    console.screen_taken_over = true;
  }
  return console.model;
}

namespace {

// Draws every row of the model anew, as far as the terminal shows them (its
// size may have changed), after a stop or a change of size.
void RepaintScreen() {
  const Console::State& console = TheConsole();
  if (!console.screen_taken_over) return;
  const ScreenModel& model = console.model;
  int rows = model.rows();
  int columns = model.columns();
  if (const std::optional<os::TerminalSize> size = console.terminal.ScreenSize()) {
    rows = std::min(rows, size->rows);
    columns = std::min(columns, size->columns);
  }
  os::ScreenOutput& screen = console.screen;
  screen.BeginRepaint();
  for (int row = 1; row <= rows; ++row) {
    std::string_view cells = std::string_view(model.Row(row)).substr(0, columns);
    const size_t last = cells.find_last_not_of(' ');
    if (last != std::string_view::npos) screen.WriteAt(row, 1, cells.substr(0, last + 1));
  }
  screen.PlaceCursor(model.row(), model.column());
  screen.Flush();
}

}  // namespace

void ShowOnTerminal() {
  const Console::State& console = TheConsole();
  console.terminal.RepaintIfAsked();
  if (console.screen_taken_over) {
    console.screen.PlaceCursor(console.model.row(), console.model.column());
  }
  console.screen.Flush();
}

namespace {

void NoteRedirectedOutput(std::string_view bytes) {
  int& column = TheConsole().redirected_column;
  for (char byte : bytes) column = (byte == '\r' || byte == '\n') ? 1 : column + 1;
}

// Bytes for standard output when it is not the console: held for a file or
// a pipe, sent at once to a terminal that shows the dialogue as plain lines.
void WriteRedirected(const Console::State& console, std::string_view bytes) {
  os::WriteStandardOutput(bytes);
  if (console.output_is_terminal) os::FlushStandardOutput();
}

}  // namespace

void ShowLineRedirected(const Text& text) {
  Console::State& console = TheConsole();
  Text& bytes = console.redirected_line;
  bytes.clear();
  if (ScreenModel::EndsLineFirst(console.redirected_column, console.model.columns(), text.size())) {
    bytes += "\r\n";
  }
  bytes += text;
  bytes += "\r\n";
  WriteRedirected(console, bytes);
  console.redirected_column = 1;
}

namespace {

// The terminal as found at start, its cursor shown at the program's cursor.
void GiveBackScreen() {
  Console::State& console = TheConsole();
  if (!console.screen_taken_over) return;
  console.screen.Release(console.model.row(), console.model.column());
  console.screen_taken_over = false;
}

}  // namespace

const ScreenModel& CurrentScreen() { return TheConsole().model; }

bool StandardInputIsConsole() { return TheConsole().input_is_console; }
bool StandardOutputIsConsole() { return TheConsole().output_is_console; }

void StartConsole() {
  Console::State& console = TheConsole();
  console.input_is_console = os::StandardInputIsTerminal();
  console.output_is_console = os::StandardOutputIsTerminal();
  console.output_is_terminal = console.output_is_console;
  os::InstallSignalHandlers();
  os::Terminal& terminal = console.terminal;
  terminal.EnterRawMode();
  if (!terminal.OpenScreen()) return;  // no terminal at all: the model alone

  const std::optional<os::TerminalSize> size = terminal.ScreenSize();
  if (!os::CanDrawScreen(std::getenv("TERM"), size,
                         {ScreenModel::kStandardRows, ScreenModel::kStandardColumns})) {
    // Too small, or no cursor placement: the dialogue as plain lines on
    // standard output, as when it is redirected, and the model alone.
    console.output_is_console = false;
    return;
  }
  console.has_screen_terminal = true;
  terminal.SetRepaint(&RepaintScreen);
  if (size) console.model = ScreenModel(size->rows, size->columns);
  console.model.SetMirror(&console.mirror);
  if (const std::optional<os::CursorPosition> cursor = terminal.QueryCursorPosition()) {
    console.model.StartAt(cursor->row, cursor->column);
  }
}

void WriteConsoleBytes(std::string_view bytes) {
  if (!StandardOutputIsConsole()) {
    WriteRedirected(TheConsole(), bytes);
    NoteRedirectedOutput(bytes);
    return;
  }
  ActOnScreen().Teletype(bytes);
  ShowOnTerminal();
}

void LendConsoleToCommand() {
  Console::State& console = TheConsole();
  console.screen_lent_while_taken_over = console.screen_taken_over;
  GiveBackScreen();
  console.terminal.LeaveRawMode();
}

void TakeBackConsoleFromCommand() {
  Console::State& console = TheConsole();
  console.terminal.EnterRawMode();
  if (!console.has_screen_terminal) return;
  // Asked before the region is set again, which would home the cursor.
  const std::optional<os::CursorPosition> cursor = console.terminal.QueryCursorPosition();
  if (console.screen_lent_while_taken_over) ActOnScreen();
  if (cursor) {
    ScreenModel& model = ActOnScreen();
    const int row = std::clamp(cursor->row, 1, model.rows());
    model.MoveTo(row, std::clamp(cursor->column, 1, model.columns()));
    if (row == model.rows()) model.LineEnd();
  }
  ShowOnTerminal();
}

void ScreenTerminalWrittenBeside() { TheConsole().screen.ForgetCursor(); }

void ReleaseConsole() {
  GiveBackScreen();
  Console::State& console = TheConsole();
  console.screen.Flush();
  console.terminal.LeaveRawMode();
}

}  // namespace modscout
