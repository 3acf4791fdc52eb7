// Key polling: the keystrokes of the keyboard terminal, or the bytes of a
// redirected standard input.
#pragma once

#include <chrono>
#include <string>

#include "services/errors/where.h"
#include "services/text/text.h"

namespace modscout::os {
class Terminal;
}  // namespace modscout::os

namespace modscout {

class Console;
class Notes;

// The keyboard of one run: the keyboard terminal, and the key bytes read
// from it that do not yet make up a keystroke.
class Keyboard {
 public:
  // On the run's terminal, read through when standard input is the
  // `console`; the end of a redirected standard input is told in `notes`.
  // All three must outlive it.
  Keyboard(os::Terminal& terminal, const Console& console, Notes& notes)
      : terminal_(terminal), console_(console), notes_(notes) {}
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The next keystroke as 0, 1 or 2 characters; never waits for one. The
  // keyboard's interrupt key (Ctrl-C) ends the program (ProgramEnd). On a
  // redirected standard input: the next byte, byte 03 too, and the program
  // ends when there is none left.
  Text PollKey(Where where = Where::current());
  // Sleeps until PollKey may have a keystroke: key bytes typed on the
  // keyboard (at once when some are held), and at once for a redirected
  // standard input, which PollKey waits on itself. A keyboard that is gone
  // ends the program as the end of a redirected standard input does.
  void AwaitKeyInput(Where where = Where::current());

  // The next keystroke typed, as 0, 1 or 2 characters: never waits for one,
  // only briefly for the rest of an escape sequence begun. Bytes of a
  // keystroke not complete yet are held for the next call. The keyboard's
  // interrupt key gives no keystroke but sets interrupt_typed(). Once a
  // keystroke is taken, the keyboard's interrupt, quit and suspend keys send
  // their signals instead of key bytes.
  Text NextKeystroke();
  bool interrupt_typed() const { return interrupt_typed_; }
  // Sleeps until key bytes may be read (at once when some are held); false
  // when the keyboard terminal is gone.
  bool AwaitKeyBytes();
  // After `pause`, drops every key byte typed so far, held or not yet read,
  // and waits for one more key, any key (the interrupt key, from the pause
  // on, read as one).
  void AwaitNewKey(std::chrono::milliseconds pause = {});

 private:
  Text PollStandardInput(Where where);

  os::Terminal& terminal_;
  const Console& console_;
  Notes& notes_;
  std::string undecoded_bytes_;
  bool interrupt_typed_ = false;
};

}  // namespace modscout
