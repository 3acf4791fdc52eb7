// Searches over a block of a text file's bytes, in the instruction set its
// lines are counted with (see bulk_lines.h): backwards for the start of a
// line, kept before a change header, and forwards for the first NUL or
// end-of-file mark, both looked for in one pass. Counting line by line they
// go byte by byte.
#pragma once

#include <cstddef>

#include "services/files/bulk_lines.h"

namespace modscout {

// Where the line that ends at `end` begins: just after the last CR or LF in
// bytes[first, end), or `first` where none stands there.
size_t LineStartBefore(LineCounting counting, const char* bytes, size_t first, size_t end);

// Where the first NUL or end-of-file mark stands in bytes[0, size), or size.
size_t NulOrMarkOf(LineCounting counting, const char* bytes, size_t size);

}  // namespace modscout
