// The text values of the program.
#pragma once

#include <string>

namespace modscout {

// A text: 0 to 32,767 characters, each an 8-bit code held unchanged.
using Text = std::string;
inline constexpr int kMaxTextLength = 32767;

}  // namespace modscout
