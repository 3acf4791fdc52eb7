// Key polling: the keystrokes of the keyboard terminal, or the bytes of a
// redirected standard input.
#pragma once

#include "services/text.h"

namespace modscout {

// The next keystroke as 0, 1 or 2 characters; never waits for one.
// On a redirected standard input: the next byte, and the program ends when
// there is none left.
Text PollKey(Where where = Where::current());
// Sleeps until PollKey may have a keystroke: key bytes typed on the keyboard
// (at once when some are held), and at once for a redirected standard input,
// which PollKey waits on itself. A keyboard that is gone ends the program as
// the end of a redirected standard input does.
void AwaitKeyInput(Where where = Where::current());

}  // namespace modscout
