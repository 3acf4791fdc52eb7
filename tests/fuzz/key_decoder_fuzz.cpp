// The key decoder on any bytes a terminal may send. Every answer takes at
// least one byte unless it waits for more, never more than it was given,
// and a key is one character (never code 0 or the dropped code 253) or code
// 0 with a scan code of the key table. Only an escape sequence waits for
// more, and never when no more bytes will come. An answer given without
// waiting stands whatever bytes follow, and when none will follow.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "dos/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/printable.h"

namespace modscout::fuzz {
namespace {

using testing::Printable;

using dos::DecodedKey;
using dos::DecodeKey;
using Status = DecodedKey::Status;

const std::set<int>& KeyTableScans() {
  static const std::set<int> scans = [] {
    std::set<int> table = {3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 114, 115, 116, 132};
    const std::pair<int, int> ranges[] = {{16, 25},  {30, 38},   {44, 50},  {59, 68},
                                          {84, 113}, {117, 131}, {133, 140}};
    for (const auto& [first, last] : ranges) {
      for (int scan = first; scan <= last; ++scan) table.insert(scan);
    }
    return table;
  }();
  return scans;
}

std::string Describe(const DecodedKey& decoded) {
  return std::to_string(static_cast<int>(decoded.status)) + " used " +
         std::to_string(decoded.used) + " key " + Printable(decoded.key);
}

bool Same(const DecodedKey& a, const DecodedKey& b) {
  return a.status == b.status && a.key == b.key && a.used == b.used;
}

void CheckAnswer(std::string_view bytes, bool no_more_bytes, const DecodedKey& decoded) {
  const std::string what = Printable(bytes) + " -> " + Describe(decoded);
  Check(decoded.used <= bytes.size(), "used more bytes than given", what);
  switch (decoded.status) {
    case Status::kIncomplete:
      Check(!no_more_bytes, "waits for bytes that will not come", what);
      Check(bytes[0] == '\x1b', "waits for more after no escape", what);
      break;
    case Status::kDropped:
      Check(decoded.used > 0 && decoded.key.empty(), "a dropped keystroke", what);
      break;
    case Status::kKey:
      Check(decoded.used > 0, "a key from no bytes", what);
      if (decoded.key.size() == 1) {
        const auto code = static_cast<unsigned char>(decoded.key[0]);
        Check(code != 0 && code != 253, "a one-character key of code 0 or 253", what);
      } else {
        Check(decoded.key.size() == 2 && decoded.key[0] == '\0' &&
                  KeyTableScans().count(static_cast<unsigned char>(decoded.key[1])) == 1,
              "a key that is not code 0 and a scan code of the table", what);
      }
      break;
  }
}

}  // namespace
}  // namespace modscout::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace modscout::fuzz;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const DecodedKey waiting = DecodeKey(bytes, false);
  const DecodedKey final_answer = DecodeKey(bytes, true);
  CheckAnswer(bytes, false, waiting);
  CheckAnswer(bytes, true, final_answer);
  if (waiting.status != Status::kIncomplete) {
    Check(Same(waiting, final_answer), "the answer changed when no more bytes will come",
          Printable(bytes) + ": " + Describe(waiting) + " / " + Describe(final_answer));
    // The bytes taken and a few more: the same answer.
    for (std::string_view more : {"\x1b", "[", "A", "~", "0;", "\x1bOP"}) {
      const std::string longer = std::string(bytes) + std::string(more);
      const DecodedKey again = DecodeKey(longer, false);
      Check(Same(waiting, again), "the answer changed with bytes after it",
            Printable(longer) + ": " + Describe(waiting) + " / " + Describe(again));
    }
  }

  // The whole input as a stream of keystrokes, the last of them complete.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const DecodedKey next = DecodeKey(rest, true);
    CheckAnswer(rest, true, next);
    rest.remove_prefix(next.used);
  }
  return 0;
}
