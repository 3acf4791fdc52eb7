// The run's keyboard, and PollKey: the next keystroke from the keyboard
// terminal without waiting, or the next byte of a redirected standard input.
#include "services/screen/keyboard.h"

#include <optional>
#include <string>
#include <thread>

#include "dos/key_decoder.h"
#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/errors/run_error.h"
#include "services/notes/user_notes.h"
#include "services/screen/console.h"

namespace modscout {
namespace {

// The rest of an escape sequence follows its first bytes closely: this many
// waits for it before taking what came as complete.
constexpr int kSequenceWaitTries = 3;

}  // namespace

Text Keyboard::PollStandardInput(Where where) {
  const std::optional<char> byte = os::ReadStandardInputByte();
  // End of input, or input that cannot be read any more: the program is done.
  if (!byte) {
    notes_.InputEndedBeforeKey();
    throw ProgramEnd{where};
  }
  return Text(1, *byte);
}

Text Keyboard::NextKeystroke() {
  undecoded_bytes_ += terminal_.ReadBytes(0);
  if (undecoded_bytes_.empty()) return Text();
  if (undecoded_bytes_[0] == terminal_.InterruptByte()) {
    undecoded_bytes_.erase(0, 1);
    interrupt_typed_ = true;
    return Text();
  }

  dos::DecodedKey decoded = dos::DecodeKey(undecoded_bytes_, /*no_more_bytes=*/false);
  for (int attempt = 0;
       decoded.status == dos::DecodedKey::Status::kIncomplete && attempt < kSequenceWaitTries;
       ++attempt) {
    const std::string more = terminal_.ReadBytes(os::kKeySequenceRestMs);
    if (more.empty()) continue;
    undecoded_bytes_ += more;
    decoded = dos::DecodeKey(undecoded_bytes_, /*no_more_bytes=*/false);
  }
  if (decoded.status == dos::DecodedKey::Status::kIncomplete) {
    decoded = dos::DecodeKey(undecoded_bytes_, /*no_more_bytes=*/true);
  }
  undecoded_bytes_.erase(0, decoded.used);
  if (decoded.status != dos::DecodedKey::Status::kKey) return Text();
  // The key the program waited for is taken: from now on the keyboard's
  // interrupt key stops the run by its signal.
  terminal_.SetKeyboardSignals(true);
  return decoded.key;
}

bool Keyboard::AwaitKeyBytes() {
  if (!undecoded_bytes_.empty()) return true;
  return terminal_.WaitForKeyboardInput() != os::KeyboardWait::kGone;
}

void Keyboard::AwaitNewKey(std::chrono::milliseconds pause) {
  // Any key ends this wait, the interrupt key too, from the pause on.
  const bool keyboard_signals = terminal_.keyboard_signals();
  terminal_.SetKeyboardSignals(false);
  std::this_thread::sleep_for(pause);
  undecoded_bytes_.clear();
  terminal_.DiscardInput();
  terminal_.WaitForKey();
  terminal_.SetKeyboardSignals(keyboard_signals);
}

Text Keyboard::PollKey(Where where) {
  if (console_.StandardInputIsConsole()) {
    return MakeText(
        [&] {
          Text key = NextKeystroke();
          // Ctrl-C on the keyboard ends the program as the quit key does.
          if (interrupt_typed_) throw ProgramEnd{where};
          return key;
        },
        where);
  }
  return MakeText([&] { return PollStandardInput(where); }, where);
}

void Keyboard::AwaitKeyInput(Where where) {
  if (!console_.StandardInputIsConsole()) return;
  if (!AwaitKeyBytes()) throw ProgramEnd{where};
}

}  // namespace modscout
