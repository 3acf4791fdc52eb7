// The screen services: clearing, placing the cursor and showing a line, on
// the program's model of the text screen.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace modscout {

void ClearScreen();
// Rows 1 to 25 and columns 1 to 80 of the standard screen; anything else
// raises error 5.
void MoveCursor(int16_t row, int16_t column, Where where = Where::current());
void ShowLine(const Text& text);

}  // namespace modscout
