// Turns the bytes a terminal sends for a keystroke into the PC key text:
// one character for a character key, code 0 + scan code for the keys of the
// key table, nothing for sequences that stand for no table key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace modscout::dos {

struct DecodedKey {
  enum class Status { kKey, kDropped, kIncomplete };
  Status status = Status::kIncomplete;
  std::string key;       // the key text when status is kKey
  std::size_t used = 0;  // bytes taken from the front of the input
};

// Decodes the keystroke at the front of `bytes` (not empty). When the bytes
// may be the start of a longer sequence, kIncomplete is returned unless
// `no_more_bytes` says nothing else will arrive (a lone ESC is then Escape).
DecodedKey DecodeKey(std::string_view bytes, bool no_more_bytes);

}  // namespace modscout::dos
