// PollKey: the next keystroke from the keyboard terminal without waiting, or
// the next byte of a redirected standard input.
#include "services/keyboard.h"

#include <optional>
#include <string>

#include "dos/key_decoder.h"
#include "os/standard_output.h"
#include "os/terminal.h"
#include "services/console.h"
#include "services/program.h"
#include "services/run_context.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

// The rest of an escape sequence follows its first bytes closely: this many
// waits for it before taking what came as complete.
constexpr int kSequenceWaitTries = 3;

Text PollKeyboard() {
  os::Terminal& terminal = TheRun().terminal();
  std::string& pending = TheRun().undecoded_key_bytes();
  pending += terminal.ReadBytes(0);
  if (pending.empty()) return Text();

  dos::DecodedKey decoded = dos::DecodeKey(pending, /*no_more_bytes=*/false);
  for (int attempt = 0;
       decoded.status == dos::DecodedKey::Status::kIncomplete && attempt < kSequenceWaitTries;
       ++attempt) {
    const std::string more = terminal.ReadBytes(os::kKeySequenceRestMs);
    if (more.empty()) continue;
    pending += more;
    decoded = dos::DecodeKey(pending, /*no_more_bytes=*/false);
  }
  if (decoded.status == dos::DecodedKey::Status::kIncomplete) {
    decoded = dos::DecodeKey(pending, /*no_more_bytes=*/true);
  }
  pending.erase(0, decoded.used);
  if (decoded.status != dos::DecodedKey::Status::kKey) return Text();
  return decoded.key;
}

Text PollStandardInput(Where where) {
  const std::optional<char> byte = os::ReadStandardInputByte();
  // End of input, or input that cannot be read any more: the program is done.
  if (!byte) {
    NoteInputEndedBeforeKey();
    EndProgram(where);
  }
  return Text(1, *byte);
}

}  // namespace

Text PollKey(Where where) {
  if (TheRun().console().StandardInputIsConsole()) return MakeText(PollKeyboard, where);
  return MakeText([&] { return PollStandardInput(where); }, where);
}

void AwaitKeyInput(Where where) {
  if (!TheRun().console().StandardInputIsConsole() || !TheRun().undecoded_key_bytes().empty()) {
    return;
  }
  if (TheRun().terminal().WaitForKeyboardInput() == os::KeyboardWait::kGone) EndProgram(where);
}

}  // namespace modscout
