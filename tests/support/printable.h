// Bytes shown with escapes, for test and fuzz failure messages.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace modscout::testing {

// Printable ASCII as it is; a backslash and every other byte as \xHH, so
// that different bytes never look the same.
inline std::string Printable(std::string_view bytes) {
  std::string shown;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    }
  }
  return shown;
}

}  // namespace modscout::testing
