/*
 * Checks how DecodeKey cuts terminal bytes into a key, a dropped sequence or a wait for more. The
 * table tests build rows of input, expected status, key and byte count through small helper
 * functions, and ExpectDecodes runs each row under the values of no_more_bytes it holds for. Rows
 * with bytes left over pin down where one keystroke ends and the next begins. A last test feeds
 * random byte strings and checks only the limits that hold for any input.
 */
#include "dos/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/printable.h"

namespace modscout::dos {
namespace {

using Status = DecodedKey::Status;
using testing::Printable;

// Built from a character list because a literal starting with NUL would convert to an empty
// string. Codes above 127, such as 140, keep their byte value through the cast even where char is
// signed.
std::string Scan(int scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

// When the decoding applies: whatever follows, only once no more bytes come,
// or only while more may still come.
enum class When { kAlways, kNoMoreBytes, kMoreMayFollow };

// For kIncomplete rows `used` is 0, since a waiting decoder leaves the input untouched.
struct DecodeCase {
  std::string bytes;
  When when;
  Status status;
  std::string key;  // for kKey
  std::size_t used;
};

DecodeCase KeyCase(std::string bytes, std::string key) {
  // Measured before the move below: braced initialisers run left to right, so a size taken in the
  // return line would come from a moved-from string.
  const std::size_t used = bytes.size();
  return {std::move(bytes), When::kAlways, Status::kKey, std::move(key), used};
}

DecodeCase ScanCase(std::string bytes, int scan_code) { return KeyCase(bytes, Scan(scan_code)); }

// Expects the whole input to be swallowed, whether or not more bytes may come.
DecodeCase DroppedCase(std::string bytes) {
  const std::size_t used = bytes.size();
  return {std::move(bytes), When::kAlways, Status::kDropped, "", used};
}

// Runs only with no_more_bytes false; the same bytes need a separate kNoMoreBytes row to say what
// they become when the wait ends.
DecodeCase IncompleteCase(std::string bytes) {
  return {std::move(bytes), When::kMoreMayFollow, Status::kIncomplete, "", 0};
}

void ExpectDecodes(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& test_case : cases) {
    std::vector<bool> flags;
    // kAlways passes both conditions and runs twice, false then true; each of the other two values
    // runs once.
    if (test_case.when != When::kNoMoreBytes) flags.push_back(false);
    if (test_case.when != When::kMoreMayFollow) flags.push_back(true);
    for (const bool no_more_bytes : flags) {
      const DecodedKey decoded = DecodeKey(test_case.bytes, no_more_bytes);
      SCOPED_TRACE(Printable(test_case.bytes) + (no_more_bytes ? " (no more bytes)" : ""));
      EXPECT_EQ(decoded.status, test_case.status);
      EXPECT_EQ(decoded.used, test_case.used);
      // The key is compared for kKey rows only. That it is empty for the other statuses is
      // asserted by the random test at the end.
      if (test_case.status == Status::kKey) {
        EXPECT_EQ(Printable(decoded.key), Printable(test_case.key));
      }
    }
  }
}

// Bytes from 0x80 up pass through as characters, except 0xfd, which is dropped alone: in the last
// row one byte goes and "a" stays. That literal is split because a hex escape swallows the hex
// digits after it, and "a" is one.
TEST(DecodeKey, CharacterKeysGiveTheirByte) {
  ExpectDecodes({
      KeyCase("a", "a"),
      KeyCase("Q", "Q"),
      KeyCase("\r", "\r"),
      KeyCase("\t", "\t"),
      KeyCase("\x03", "\x03"),  // Ctrl+C is a key like any other
      KeyCase("\x1a", "\x1a"),
      KeyCase("\x08", "\x08"),
      KeyCase("\x7f", "\x08"),                 // the Backspace key gives the PC Backspace
      KeyCase(std::string(1, '\0'), Scan(3)),  // Ctrl+2 / Ctrl+Space
      KeyCase("\x80", "\x80"),
      KeyCase("\xe0", "\xe0"),
      KeyCase("\xf0", "\xf0"),
      KeyCase("\xff", "\xff"),
      DroppedCase("\xfd"),
      {"ab", When::kAlways, Status::kKey, "a", 1},
      {"\xfd"
       "a",
       When::kAlways, Status::kDropped, "", 1},
  });
}

// The same single byte gives opposite answers: used 0 while more may follow, used 1 with the key
// once nothing will.
TEST(DecodeKey, EscapeAloneIsEscapeOnceNothingFollows) {
  ExpectDecodes({
      IncompleteCase("\x1b"),
      {"\x1b", When::kNoMoreBytes, Status::kKey, "\x1b", 1},
  });
}

// Several spellings lead to one scan code: ESC [ H, ESC O H, ESC [ 1 ~ and ESC [ 7 ~ all give 71.
// A parameter of 1 before a letter means no modifier, so ESC [ 1 A is still plain 72.
TEST(DecodeKey, CursorAndEditingKeys) {
  ExpectDecodes({
      ScanCase("\x1b[A", 72),  ScanCase("\x1b[B", 80),  ScanCase("\x1b[C", 77),
      ScanCase("\x1b[D", 75),  ScanCase("\x1bOA", 72),  ScanCase("\x1bOB", 80),
      ScanCase("\x1bOC", 77),  ScanCase("\x1bOD", 75),  ScanCase("\x1b[H", 71),
      ScanCase("\x1b[F", 79),  ScanCase("\x1bOH", 71),  ScanCase("\x1bOF", 79),
      ScanCase("\x1b[1~", 71), ScanCase("\x1b[7~", 71), ScanCase("\x1b[4~", 79),
      ScanCase("\x1b[8~", 79), ScanCase("\x1b[5~", 73), ScanCase("\x1b[6~", 81),
      ScanCase("\x1b[2~", 82), ScanCase("\x1b[3~", 83), ScanCase("\x1b[1A", 72),
      ScanCase("\x1b[Z", 15),  // Shift+Tab
  });
}

// The numbers before the tilde have gaps: 15 gives 63 and 17 gives 64, while 16 and 22 are
// expected to be dropped in a later test. After ESC [ [ one more letter belongs to the sequence,
// so the second bracket must not end it.
TEST(DecodeKey, FunctionKeysInEveryTerminalForm) {
  ExpectDecodes({
      ScanCase("\x1bOP", 59),
      ScanCase("\x1bOQ", 60),
      ScanCase("\x1bOR", 61),
      ScanCase("\x1bOS", 62),
      ScanCase("\x1b[11~", 59),
      ScanCase("\x1b[12~", 60),
      ScanCase("\x1b[13~", 61),
      ScanCase("\x1b[14~", 62),
      ScanCase("\x1b[15~", 63),
      ScanCase("\x1b[17~", 64),
      ScanCase("\x1b[18~", 65),
      ScanCase("\x1b[19~", 66),
      ScanCase("\x1b[20~", 67),
      ScanCase("\x1b[21~", 68),
      ScanCase("\x1b[23~", 133),
      ScanCase("\x1b[24~", 134),
      // Linux console F1 to F5.
      ScanCase("\x1b[[A", 59),
      ScanCase("\x1b[[B", 60),
      ScanCase("\x1b[[C", 61),
      ScanCase("\x1b[[D", 62),
      ScanCase("\x1b[[E", 63),
  });
}

// Modifier 2 is Shift, 3 Alt and 5 Ctrl. For F1 to F10 they add 25, 45 and 35 to the plain code:
// F5 is 63, so Shift+F5 is 88 and Alt+F5 is 108. F11 and F12 go up in steps of two instead, F11
// being 133, 135, 137 and 139.
TEST(DecodeKey, ModifiedKeysThatTheKeyTableHolds) {
  ExpectDecodes({
      // Shift
      ScanCase("\x1b[1;2P", 84),
      ScanCase("\x1b[1;2S", 87),
      ScanCase("\x1b[15;2~", 88),
      ScanCase("\x1b[21;2~", 93),
      ScanCase("\x1b[23;2~", 135),
      ScanCase("\x1b[24;2~", 136),
      ScanCase("\x1bO2Q", 85),    // older xterm
      ScanCase("\x1bO1;2R", 86),  // older VTE
      ScanCase("\x1b[25~", 86),   // Linux console Shift+F3
      ScanCase("\x1b[29~", 89),   // Shift+F6
      ScanCase("\x1b[34~", 93),   // Shift+F10
      // Ctrl
      ScanCase("\x1b[1;5P", 94),
      ScanCase("\x1b[17;5~", 99),
      ScanCase("\x1b[21;5~", 103),
      ScanCase("\x1b[23;5~", 137),
      ScanCase("\x1b[24;5~", 138),
      ScanCase("\x1b[1;5D", 115),
      ScanCase("\x1b[1;5C", 116),
      ScanCase("\x1b[1;5F", 117),
      ScanCase("\x1b[4;5~", 117),
      ScanCase("\x1b[6;5~", 118),
      ScanCase("\x1b[1;5H", 119),
      ScanCase("\x1b[5;5~", 132),
      ScanCase("\x1b[5D", 115),  // modifier alone, as older terminals send it
      // Alt
      ScanCase("\x1b[1;3P", 104),
      ScanCase("\x1b[1;3S", 107),
      ScanCase("\x1b[15;3~", 108),
      ScanCase("\x1b[21;3~", 113),
      ScanCase("\x1b[23;3~", 139),
      ScanCase("\x1b[24;3~", 140),
      ScanCase("\x1b\x1bOP", 104),  // Alt sent as an extra ESC
      ScanCase("\x1b\x1b[24~", 140),
      ScanCase("\x1b\x1b[[A", 104),
  });
}

// Letter case makes no difference: q and Q both give 16. A second ESC does not combine with a
// plain character, so ESC ESC q drops two bytes and leaves q to be decoded as its own key. The row
// with NUL passes length 2, or the string would end after ESC.
TEST(DecodeKey, AltWithACharacterKey) {
  ExpectDecodes({
      ScanCase("\x1bq", 16),
      ScanCase("\x1bQ", 16),
      ScanCase("\x1bw", 17),
      ScanCase("\x1bp", 25),
      ScanCase("\x1b"
               "a",
               30),
      ScanCase("\x1bS", 31),
      ScanCase("\x1bl", 38),
      ScanCase("\x1bz", 44),
      ScanCase("\x1b"
               "b",
               48),
      ScanCase("\x1bM", 50),
      ScanCase("\x1b"
               "1",
               120),
      ScanCase("\x1b"
               "5",
               124),
      ScanCase("\x1b"
               "9",
               128),
      ScanCase("\x1b"
               "0",
               129),
      ScanCase("\x1b-", 130),
      ScanCase("\x1b=", 131),
      // Alt+O and Alt+[ look like the start of a sequence until nothing follows.
      IncompleteCase("\x1bO"),
      {"\x1bO", When::kNoMoreBytes, Status::kKey, Scan(24), 2},
      IncompleteCase("\x1b["),
      {"\x1b[", When::kNoMoreBytes, Status::kDropped, "", 2},
      // Alt with keys the table does not hold.
      DroppedCase("\x1b\x7f"),  // Alt+Backspace
      DroppedCase("\x1b\r"),    // Alt+Enter
      DroppedCase("\x1b\t"),
      DroppedCase("\x1b;"),
      DroppedCase(std::string("\x1b\0", 2)),
      {"\x1b\x1b", When::kNoMoreBytes, Status::kDropped, "", 2},  // Alt+Esc
      {"\x1b\x1bq", When::kAlways, Status::kDropped, "", 2},
  });
}

// The count matters as much as the status: if ESC [ 1 ; 2 A were dropped short of its six bytes,
// the tail would come out as typed characters.
TEST(DecodeKey, SequencesWithoutATableKeyAreDroppedWhole) {
  ExpectDecodes({
      DroppedCase("\x1b[1;2A"),  // Shift+Up
      DroppedCase("\x1b[1;3A"),  // Alt+Up
      DroppedCase("\x1b[1;5A"),  // Ctrl+Up
      DroppedCase("\x1b[1;5B"),
      DroppedCase("\x1b[2;5~"),  // Ctrl+Ins
      DroppedCase("\x1b[3;2~"),  // Shift+Del
      DroppedCase("\x1b[1;2H"),
      DroppedCase("\x1b[1;6P"),  // Ctrl+Shift+F1
      DroppedCase("\x1b[15;4~"),      DroppedCase("\x1b[15;9~"), DroppedCase("\x1b[1;2Z"),
      DroppedCase("\x1b[E"),  // keypad 5
      DroppedCase("\x1b[G"),          DroppedCase("\x1bOE"),     DroppedCase("\x1bOM"),
      DroppedCase("\x1b[99~"),        DroppedCase("\x1b[0~"),    DroppedCase("\x1b[~"),
      DroppedCase("\x1b[16~"),        DroppedCase("\x1b[22~"),
      DroppedCase("\x1b[27;5;9~"),   // modifyOtherKeys
      DroppedCase("\x1b[<0;12;5M"),  // mouse report
      DroppedCase("\x1b[?1;2c"),     // device attributes answer
      DroppedCase("\x1b[1 q"),       // with an intermediate byte
      DroppedCase("\x1b[123456789~"), DroppedCase("\x1b[[F"),
      DroppedCase("\x1b\x1b[A"),  // Alt+Up sent as an extra ESC
      DroppedCase("\x1b\x1b[1;5P"),
  });
}

// `used` must stop at the end of the first keystroke. In the last row ESC ESC [ 1 1 ~ is six bytes
// and gives Alt+F1, 59 + 45 = 104, leaving the carriage return for the next call.
TEST(DecodeKey, OnlyTheFirstKeyIsTaken) {
  ExpectDecodes({
      {"\x1b[Aq", When::kAlways, Status::kKey, Scan(72), 3},
      {"\x1b[1;2Ax", When::kAlways, Status::kDropped, "", 6},
      {"\x1bOP\x1bOQ", When::kAlways, Status::kKey, Scan(59), 3},
      {"\x1bqz", When::kAlways, Status::kKey, Scan(16), 2},
      {"\x1b\x1b[11~\r", When::kAlways, Status::kKey, Scan(104), 6},
  });
}

// A space after the parameter does not finish a sequence either; it still waits for a final byte.
TEST(DecodeKey, PiecesOfASequenceWaitForTheRest) {
  ExpectDecodes({
      IncompleteCase("\x1b[1"),
      IncompleteCase("\x1b[1;"),
      IncompleteCase("\x1b[1;5"),
      IncompleteCase("\x1b[15;2"),
      IncompleteCase("\x1b[["),
      IncompleteCase("\x1bO1;"),
      IncompleteCase("\x1b\x1b"),
      IncompleteCase("\x1b\x1b["),
      IncompleteCase("\x1b\x1b[2"),
      IncompleteCase("\x1b[1 "),
      // Once nothing more comes, the piece is dropped whole.
      {"\x1b[1;5", When::kNoMoreBytes, Status::kDropped, "", 5},
      {"\x1b[[", When::kNoMoreBytes, Status::kDropped, "", 3},
      {"\x1b\x1b[2", When::kNoMoreBytes, Status::kDropped, "", 4},
  });
}

// A control byte cannot continue a sequence, so it ends the wait at once, even while more may
// follow. In the second row five bytes are dropped and the remaining ESC [ A can still decode as
// 72. In the last row ESC O is dropped rather than read as Alt+O, and Ctrl+C survives.
TEST(DecodeKey, ASequenceBrokenOffLeavesTheByteThatBrokeIt) {
  ExpectDecodes({
      {"\x1b[1\r", When::kAlways, Status::kDropped, "", 3},
      {"\x1b[1;5\x1b[A", When::kAlways, Status::kDropped, "", 5},
      {"\x1b[[\x1b", When::kAlways, Status::kDropped, "", 3},
      {"\x1bO\x03", When::kAlways, Status::kDropped, "", 2},
  });
}

// Whatever bytes arrive, every decoding takes between one byte and all of
// them, and only a waiting decoder may answer "incomplete".
TEST(DecodeKey, AlwaysConsumesWithinTheBytesGiven) {
  // ESC, the bracket and the semicolon are repeated to make sequences more likely. NUL is appended
  // separately because a literal converted to a string stops at it.
  const std::string alphabet =
      std::string("\x1b\x1b\x1b[[O;;0123456789~ABCDPQRSZHF^$ <?qa\r\x7f\xfd") +
      std::string(1, '\0');
  // The fixed seed repeats the same run, though the distributions may give other strings under
  // another standard library.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Starts at 1 because DecodeKey requires input that is not empty.
  std::uniform_int_distribution<int> length(1, 10);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int i = length(random); i > 0; --i) bytes += alphabet[pick(random)];
    for (const bool no_more_bytes : {false, true}) {
      const DecodedKey decoded = DecodeKey(bytes, no_more_bytes);
      SCOPED_TRACE(Printable(bytes));
      if (decoded.status == Status::kIncomplete) {
        ASSERT_FALSE(no_more_bytes);
        ASSERT_EQ(decoded.used, 0u);
      } else {
        // A caller that removes `used` bytes and decodes again relies on this to move forward;
        // with 0 it would loop on the same input.
        ASSERT_GE(decoded.used, 1u);
        ASSERT_LE(decoded.used, bytes.size());
      }
      if (decoded.status == Status::kKey) {
        ASSERT_TRUE(decoded.key.size() == 1 || decoded.key.size() == 2);
        // A two-byte key must begin with code 0, which is what tells a scan code from a character.
        if (decoded.key.size() == 2) {
          ASSERT_EQ(decoded.key[0], '\0');
        }
      } else {
        ASSERT_TRUE(decoded.key.empty());
      }
    }
  }
}

}  // namespace
}  // namespace modscout::dos
