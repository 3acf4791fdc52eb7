// The screen services, on the run's console.
#include "services/screen.h"

#include "services/common/error_numbers.h"
#include "services/console/console.h"
#include "services/console/screen_model.h"
#include "services/error_report.h"
#include "services/run_context.h"

namespace modscout {

// With no run installed, TheRun aborts the process here, as in the two functions below.
void ClearScreen() { TheRun().console().ClearScreen(); }

void MoveCursor(int16_t row, int16_t column, Where where) {
  Console& console = TheRun().console();
  // Checked before the move, so that a refused position leaves the cursor alone and the error
  // carries the caller's place.
  if (!console.screen().IsValidPosition(row, column)) RaiseError(kIllegalFunctionCall, where);
  console.MoveCursor(row, column);
}

void ShowLine(const Text& text) { TheRun().console().ShowLine(text); }

}  // namespace modscout
