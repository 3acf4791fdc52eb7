// The console: the program's model of the text screen, mirrored onto the
// terminal, the console flags, and standard output when it is redirected.
#include "services/console.h"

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
#include "services/run_context.h"
#include "services/screen_model.h"

namespace modscout {
namespace {

// Shows the model's changes on the screen terminal.
class TerminalMirror : public ScreenMirror {
 public:
  void Clear() override { os::ClearScreenTerminal(); }
  void Write(int row, int column, std::string_view bytes) override {
    os::WriteScreenAt(row, column, bytes);
  }
  void ScrollRegionUp() override { os::ScrollScreenRegionUp(); }
};

}  // namespace

struct Console::State {
  bool input_is_console = false;
  bool output_is_console = false;
  bool has_screen_terminal = false;
  // The terminal is set up for the model (region, no auto-wrap, hidden
  // cursor mark); that happens at the first operation acting on the screen.
  bool screen_taken_over = false;
  bool screen_lent_while_taken_over = false;
  // Column of standard output counted from the last line end written there,
  // when it is not the console.
  int redirected_column = 1;
  ScreenModel model;
  TerminalMirror mirror;
};

Console::Console() : state_(std::make_unique<State>()) {}
Console::~Console() = default;

namespace {

Console::State& TheConsole() { return TheRun().console().state(); }

}  // namespace

ScreenModel& ActOnScreen() {
  Console::State& console = TheConsole();
  if (console.has_screen_terminal && !console.screen_taken_over) {
    os::TakeOverScreen(console.model.rows(), console.model.columns());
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
  if (const std::optional<os::TerminalSize> size = os::ScreenTerminalSize()) {
    rows = std::min(rows, size->rows);
    columns = std::min(columns, size->columns);
  }
  os::BeginScreenRepaint();
  for (int row = 1; row <= rows; ++row) {
    std::string_view cells = std::string_view(model.Row(row)).substr(0, columns);
    const size_t last = cells.find_last_not_of(' ');
    if (last != std::string_view::npos) os::WriteScreenAt(row, 1, cells.substr(0, last + 1));
  }
  os::PlaceScreenCursor(model.row(), model.column());
  os::FlushScreenTerminal();
}

}  // namespace

void ShowOnTerminal() {
  const Console::State& console = TheConsole();
  os::RepaintScreenIfAsked();
  if (console.screen_taken_over) {
    os::PlaceScreenCursor(console.model.row(), console.model.column());
  }
  os::FlushScreenTerminal();
}

namespace {

void NoteRedirectedOutput(std::string_view bytes) {
  int& column = TheConsole().redirected_column;
  for (char byte : bytes) column = (byte == '\r' || byte == '\n') ? 1 : column + 1;
}

}  // namespace

void ShowLineRedirected(const Text& text) {
  Console::State& console = TheConsole();
  Text bytes;
  if (ScreenModel::EndsLineFirst(console.redirected_column, console.model.columns(), text.size())) {
    bytes += "\r\n";
  }
  bytes += text;
  bytes += "\r\n";
  os::WriteStandardOutput(bytes);
  console.redirected_column = 1;
}

namespace {

// The terminal as found at start, its cursor shown at the program's cursor.
void GiveBackScreen() {
  Console::State& console = TheConsole();
  if (!console.screen_taken_over) return;
  os::ReleaseScreen(console.model.row(), console.model.column());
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
  os::InstallSignalHandlers();
  os::EnterRawMode();
  if (!os::OpenScreenTerminal()) return;  // no terminal at all: the model alone

  const std::optional<os::TerminalSize> size = os::ScreenTerminalSize();
  if (!os::CanDrawScreen(std::getenv("TERM"), size,
                         {ScreenModel::kStandardRows, ScreenModel::kStandardColumns})) {
    // Too small, or no cursor placement: the dialogue as plain lines on
    // standard output, as when it is redirected, and the model alone.
    console.output_is_console = false;
    return;
  }
  console.has_screen_terminal = true;
  os::SetScreenRepaint(&RepaintScreen);
  if (size) console.model = ScreenModel(size->rows, size->columns);
  console.model.SetMirror(&console.mirror);
  if (const std::optional<os::CursorPosition> cursor = os::QueryCursorPosition()) {
    console.model.StartAt(cursor->row, cursor->column);
  }
}

void WriteConsoleBytes(std::string_view bytes) {
  if (!StandardOutputIsConsole()) {
    os::WriteStandardOutput(bytes);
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
  os::LeaveRawMode();
}

void TakeBackConsoleFromCommand() {
  Console::State& console = TheConsole();
  os::EnterRawMode();
  if (!console.has_screen_terminal) return;
  // Asked before the region is set again, which would home the cursor.
  const std::optional<os::CursorPosition> cursor = os::QueryCursorPosition();
  if (console.screen_lent_while_taken_over) ActOnScreen();
  if (cursor) {
    ScreenModel& model = ActOnScreen();
    const int row = std::clamp(cursor->row, 1, model.rows());
    model.MoveTo(row, std::clamp(cursor->column, 1, model.columns()));
    if (row == model.rows()) model.LineEnd();
  }
  ShowOnTerminal();
}

void ReleaseConsole() {
  GiveBackScreen();
  os::FlushScreenTerminal();
  os::LeaveRawMode();
}

}  // namespace modscout
