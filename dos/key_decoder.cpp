// Key decoding for xterm-compatible terminals and the Linux console.
//
// A terminal sends a character key as its byte and every other key as an
// escape sequence: CSI (ESC [) or SS3 (ESC O), parameters, a final byte. The
// PC keyboard gives those keys as code 0 and a scan code instead, so each
// sequence is named (Up, F5, ...) together with its modifier and then looked
// up in the scan-code table. Alt with a character key arrives as ESC and the
// key's byte.
#include "dos/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/names.h"

namespace modscout::dos {
namespace {

constexpr char kEscape = '\x1b';
constexpr unsigned char kDelete = 127;
// The keyboard service stores this code for keys that must give nothing.
constexpr unsigned char kDroppedCharacter = 253;
constexpr char kBackspace = '\x08';
constexpr int kCtrl2Scan = 3;

// The keys that reach the program as escape sequences.
enum class NamedKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackTab,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

enum class Modifier { kNone, kShift, kAlt, kCtrl, kUnmapped };

// Scan codes of a key without and with each modifier; 0 where the PC key
// table has no entry.
struct Scans {
  int plain;
  int shift;
  int ctrl;
  int alt;
};

Scans ScansOf(NamedKey key) {
  switch (key) {
    case NamedKey::kUp:
      return {72, 0, 0, 0};
    case NamedKey::kDown:
      return {80, 0, 0, 0};
    case NamedKey::kLeft:
      return {75, 0, 115, 0};
    case NamedKey::kRight:
      return {77, 0, 116, 0};
    case NamedKey::kHome:
      return {71, 0, 119, 0};
    case NamedKey::kEnd:
      return {79, 0, 117, 0};
    case NamedKey::kPageUp:
      return {73, 0, 132, 0};
    case NamedKey::kPageDown:
      return {81, 0, 118, 0};
    case NamedKey::kInsert:
      return {82, 0, 0, 0};
    case NamedKey::kDelete:
      return {83, 0, 0, 0};
    case NamedKey::kBackTab:
      return {15, 0, 0, 0};
    case NamedKey::kF11:
      return {133, 135, 137, 139};
    case NamedKey::kF12:
      return {134, 136, 138, 140};
    default: {
      const int index = static_cast<int>(key) - static_cast<int>(NamedKey::kF1);  // F1..F10
      return {59 + index, 84 + index, 94 + index, 104 + index};
    }
  }
}

int ScanOf(NamedKey key, Modifier modifier) {
  const Scans scans = ScansOf(key);
  switch (modifier) {
    case Modifier::kNone:
      return scans.plain;
    case Modifier::kShift:
      return scans.shift;
    case Modifier::kCtrl:
      return scans.ctrl;
    case Modifier::kAlt:
      return scans.alt;
    case Modifier::kUnmapped:
      return 0;
  }
  return 0;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); 0 or 1 is none.
Modifier ModifierOf(int parameter) {
  switch (parameter) {
    case 0:
    case 1:
      return Modifier::kNone;
    case 2:
      return Modifier::kShift;
    case 3:
      return Modifier::kAlt;
    case 5:
      return Modifier::kCtrl;
    default:
      return Modifier::kUnmapped;
  }
}

DecodedKey Key(std::string key, std::size_t used) {
  return {DecodedKey::Status::kKey, std::move(key), used};
}

DecodedKey ScanKey(int scan, std::size_t used) {
  return Key(std::string{'\0', static_cast<char>(scan)}, used);
}

DecodedKey Dropped(std::size_t used) { return {DecodedKey::Status::kDropped, "", used}; }

DecodedKey Incomplete() { return {DecodedKey::Status::kIncomplete, "", 0}; }

// The scan code of Alt with a character key, 0 when the table has none.
int AltScanOf(char c) {
  static constexpr struct {
    std::string_view keys;
    int first_scan;
  } kRows[] = {
      {"QWERTYUIOP", 16},
      {"ASDFGHJKL", 30},
      {"ZXCVBNM", 44},
      {"1234567890-=", 120},
  };
  const char capital = CapitalOf(c);
  for (const auto& row : kRows) {
    const std::size_t at = row.keys.find(capital);
    if (at != std::string_view::npos) return row.first_scan + static_cast<int>(at);
  }
  return 0;
}

// One escape sequence at the front of the bytes, split into its parts.
struct Sequence {
  enum class Shape { kComplete, kIncomplete, kMalformed };
  Shape shape = Shape::kIncomplete;
  std::size_t used = 0;  // bytes of the sequence, ESC included
  char introducer = 0;   // '[' or 'O'
  std::string_view parameters;
  std::string_view intermediates;
  char final_byte = 0;
};

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3f; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2f; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }

// `bytes` starts with ESC and '[' or 'O'.
Sequence SplitSequence(std::string_view bytes) {
  Sequence sequence;
  sequence.introducer = bytes[1];
  std::size_t at = 2;
  // The Linux console sends F1 to F5 as ESC [ [ and a letter.
  if (sequence.introducer == '[' && at < bytes.size() && bytes[at] == '[') {
    if (at + 1 >= bytes.size()) return sequence;
    if (!IsFinalByte(bytes[at + 1])) {
      sequence.shape = Sequence::Shape::kMalformed;
      sequence.used = at + 1;
      return sequence;
    }
    sequence.intermediates = bytes.substr(at, 1);
    sequence.final_byte = bytes[at + 1];
    sequence.used = at + 2;
    sequence.shape = Sequence::Shape::kComplete;
    return sequence;
  }
  const std::size_t parameters_start = at;
  while (at < bytes.size() && IsParameterByte(bytes[at])) ++at;
  sequence.parameters = bytes.substr(parameters_start, at - parameters_start);
  const std::size_t intermediates_start = at;
  while (at < bytes.size() && IsIntermediateByte(bytes[at])) ++at;
  sequence.intermediates = bytes.substr(intermediates_start, at - intermediates_start);
  if (at >= bytes.size()) return sequence;
  if (!IsFinalByte(bytes[at])) {
    // Broken off by a byte that belongs to no sequence: drop what came before it.
    sequence.shape = Sequence::Shape::kMalformed;
    sequence.used = at;
    return sequence;
  }
  sequence.final_byte = bytes[at];
  sequence.used = at + 1;
  sequence.shape = Sequence::Shape::kComplete;
  return sequence;
}

// The numbers of "n;m" (an empty one counts as 0); nothing when the
// parameters hold any other character (private forms such as mouse reports).
std::optional<std::vector<int>> NumbersOf(std::string_view parameters) {
  constexpr int kLargest = 10000;  // no key number comes near; keeps the sum bounded
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& number = numbers.back();
      number = std::min(number * 10 + (c - '0'), kLargest);
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// Keys sent as CSI n ~ (VT220 style), by n.
std::optional<NamedKey> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return NamedKey::kHome;
    case 2:
      return NamedKey::kInsert;
    case 3:
      return NamedKey::kDelete;
    case 4:
    case 8:
      return NamedKey::kEnd;
    case 5:
      return NamedKey::kPageUp;
    case 6:
      return NamedKey::kPageDown;
    case 11:
      return NamedKey::kF1;
    case 12:
      return NamedKey::kF2;
    case 13:
      return NamedKey::kF3;
    case 14:
      return NamedKey::kF4;
    case 15:
      return NamedKey::kF5;
    case 17:
      return NamedKey::kF6;
    case 18:
      return NamedKey::kF7;
    case 19:
      return NamedKey::kF8;
    case 20:
      return NamedKey::kF9;
    case 21:
      return NamedKey::kF10;
    case 23:
      return NamedKey::kF11;
    case 24:
      return NamedKey::kF12;
    default:
      return std::nullopt;
  }
}

// The Linux console and rxvt send Shift+F3 to Shift+F10 as CSI 25 ~ to 34 ~
// (Shift+F1 and Shift+F2 come as F11 and F12 there).
std::optional<NamedKey> ShiftedTildeKey(int number) {
  static constexpr std::array<std::pair<int, NamedKey>, 8> kShifted{{
      {25, NamedKey::kF3},
      {26, NamedKey::kF4},
      {28, NamedKey::kF5},
      {29, NamedKey::kF6},
      {31, NamedKey::kF7},
      {32, NamedKey::kF8},
      {33, NamedKey::kF9},
      {34, NamedKey::kF10},
  }};
  for (const auto& [shifted_number, key] : kShifted) {
    if (shifted_number == number) return key;
  }
  return std::nullopt;
}

// Keys named by the final byte of CSI or SS3 (xterm and the Linux console).
std::optional<NamedKey> LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return NamedKey::kF1;
    case 'Q':
      return NamedKey::kF2;
    case 'R':
      return NamedKey::kF3;
    case 'S':
      return NamedKey::kF4;
    default:
      return std::nullopt;
  }
}

struct KeyPress {
  NamedKey key;
  Modifier modifier;
};

std::optional<KeyPress> TildeKeyPress(const std::vector<int>& numbers) {
  if (numbers.size() > 2) return std::nullopt;
  const Modifier modifier = numbers.size() == 2 ? ModifierOf(numbers[1]) : Modifier::kNone;
  if (const auto key = TildeKey(numbers[0])) return KeyPress{*key, modifier};
  if (const auto key = ShiftedTildeKey(numbers[0]); key && modifier == Modifier::kNone) {
    return KeyPress{*key, Modifier::kShift};
  }
  return std::nullopt;
}

// CSI 1;m X carries the modifier second; older terminals send CSI m X or
// SS3 m X with the modifier alone.
std::optional<KeyPress> LetterKeyPress(char final_byte, const std::vector<int>& numbers) {
  const auto key = LetterKey(final_byte);
  if (!key || numbers.size() > 2) return std::nullopt;
  if (numbers.size() == 2) {
    if (numbers[0] > 1) return std::nullopt;
    return KeyPress{*key, ModifierOf(numbers[1])};
  }
  return KeyPress{*key, ModifierOf(numbers[0])};
}

std::optional<KeyPress> KeyPressOf(const Sequence& sequence) {
  if (sequence.introducer == '[' && sequence.intermediates == "[") {
    // Linux console F1 to F5.
    if (sequence.final_byte < 'A' || sequence.final_byte > 'E') return std::nullopt;
    const int index = sequence.final_byte - 'A';
    return KeyPress{static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + index),
                    Modifier::kNone};
  }
  if (!sequence.intermediates.empty()) return std::nullopt;
  const auto numbers = NumbersOf(sequence.parameters);
  if (!numbers) return std::nullopt;
  if (sequence.introducer == '[' && sequence.final_byte == '~') return TildeKeyPress(*numbers);
  if (sequence.introducer == '[' && sequence.final_byte == 'Z') {
    if (!sequence.parameters.empty()) return std::nullopt;
    return KeyPress{NamedKey::kBackTab, Modifier::kNone};
  }
  return LetterKeyPress(sequence.final_byte, *numbers);
}

// A complete sequence as a key: its scan code, or dropped when the table
// has none. With `alt_prefix` the sequence came after an extra ESC (Alt).
DecodedKey DecodeSequence(const Sequence& sequence, bool alt_prefix, std::size_t prefix) {
  const std::size_t used = prefix + sequence.used;
  if (sequence.shape == Sequence::Shape::kMalformed) return Dropped(used);
  auto press = KeyPressOf(sequence);
  if (!press) return Dropped(used);
  if (alt_prefix) {
    if (press->modifier != Modifier::kNone) return Dropped(used);
    press->modifier = Modifier::kAlt;
  }
  const int scan = ScanOf(press->key, press->modifier);
  if (scan == 0) return Dropped(used);
  return ScanKey(scan, used);
}

bool IsIntroducer(char c) { return c == '[' || c == 'O'; }

// ESC and one more key byte: Alt with that key.
DecodedKey DecodeAltKey(char c) {
  const int scan = AltScanOf(c);
  if (scan == 0) return Dropped(2);
  return ScanKey(scan, 2);
}

// ESC ESC: Alt+Esc, or Alt with the key of the sequence that follows.
DecodedKey DecodeDoubleEscape(std::string_view bytes, bool no_more_bytes) {
  if (bytes.size() < 3) return no_more_bytes ? Dropped(2) : Incomplete();
  if (!IsIntroducer(bytes[2])) return Dropped(2);
  const Sequence sequence = SplitSequence(bytes.substr(1));
  if (sequence.shape == Sequence::Shape::kIncomplete) {
    return no_more_bytes ? Dropped(bytes.size()) : Incomplete();
  }
  return DecodeSequence(sequence, /*alt_prefix=*/true, 1);
}

DecodedKey DecodeEscape(std::string_view bytes, bool no_more_bytes) {
  if (bytes.size() == 1) return no_more_bytes ? Key(std::string(1, kEscape), 1) : Incomplete();
  const char second = bytes[1];
  if (second == kEscape) return DecodeDoubleEscape(bytes, no_more_bytes);
  if (!IsIntroducer(second)) return DecodeAltKey(second);
  const Sequence sequence = SplitSequence(bytes);
  if (sequence.shape == Sequence::Shape::kIncomplete) {
    if (!no_more_bytes) return Incomplete();
    // ESC [ or ESC O alone is Alt with that key; a longer piece is dropped.
    if (bytes.size() == 2) return DecodeAltKey(second);
    return Dropped(bytes.size());
  }
  return DecodeSequence(sequence, /*alt_prefix=*/false, 0);
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool no_more_bytes) {
  if (bytes.empty()) return Incomplete();
  const char first = bytes[0];
  if (first == kEscape) return DecodeEscape(bytes, no_more_bytes);
  const auto code = static_cast<unsigned char>(first);
  if (code == 0) return ScanKey(kCtrl2Scan, 1);
  if (code == kDelete) return Key(std::string(1, kBackspace), 1);
  if (code == kDroppedCharacter) return Dropped(1);
  return Key(std::string(1, first), 1);
}

}  // namespace modscout::dos
