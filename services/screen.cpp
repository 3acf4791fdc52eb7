// The screen services, on the console's model of the text screen.
#include "services/screen.h"

#include "services/console.h"
#include "services/error_numbers.h"
#include "services/error_report.h"
#include "services/screen_model.h"

namespace modscout {

void ClearScreen() {
  ActOnScreen().Clear();
  ShowOnTerminal();
}

void MoveCursor(int16_t row, int16_t column, Where where) {
  if (!CurrentScreen().IsValidPosition(row, column)) RaiseError(kIllegalFunctionCall, where);
  ActOnScreen().MoveTo(row, column);
  ShowOnTerminal();
}

void ShowLine(const Text& text) {
  if (!StandardOutputIsConsole()) {
    ShowLineRedirected(text);
    return;
  }
  ActOnScreen().ShowLine(text);
  ShowOnTerminal();
}

}  // namespace modscout
