// The screen services, on the console's model of the text screen.
#include "services/screen.h"

#include "services/common/error_numbers.h"
#include "services/console/console.h"
#include "services/console/screen_model.h"
#include "services/error_report.h"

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
