// Lines counted 64 bytes at a time, for TextLines::SkipLines: the line ends
// of a whole 64-byte chunk are found at once (a CR, an LF not right after a
// CR), so that a plain run of lines costs a few dozen instructions a chunk
// and no branch on where each line ends, rather than a search for each. A chunk where anything
// irregular stands is left to the line-by-line loop: a line start that may hold the mark, or a line
// that may reach the longest line's length; so are the bytes after the last whole chunk, where a CR
// may end the bytes given. Where four chunks in a row hold an LF, no CR
// without an LF right after it and not the mark's first character, their
// lines are only their LFs: such runs are counted with fewer steps still.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace modscout {

// How lines are counted: the instruction set the chunks are looked at with.
enum class LineCounting {
  kLineByLine,  // no bulk counting: the line-by-line loop alone
  kAvx2,
  kAvx512,
};

// The fastest counting this processor supports, chosen once at start.
LineCounting FastestLineCounting();
// Whether this processor can count so (AVX-512 with AVX2 beside it).
bool Supports(LineCounting counting);

struct BulkLines {
  // The lines counted: every line from `begin` that ends before `resume`.
  int64_t lines = 0;
  // A line start, where the line-by-line loop goes on.
  size_t resume = 0;
  // Where the chunk begins that was left to the line-by-line loop; from
  // `irregular` + 64 on, counting in bulk may go on.
  size_t irregular = 0;
};

// Counts the lines of bytes[begin, end), `begin` a line start, that lie in
// whole chunks before the first irregular one (see above). Between `begin`
// and `end` stand no NUL and no end-of-file mark. `mark` is not empty.
// Line by line, nothing is counted and `irregular` is `end`.
BulkLines CountLinesInBulk(LineCounting counting, const char* bytes, size_t begin, size_t end,
                           std::string_view mark);

// Counts, as CountLinesInBulk, the lines of the plain run that begins at
// `begin` in bytes[0, size) not yet searched for NUL and the end-of-file
// mark: a group that holds either is not plain, so that the run's bytes are
// searched in the same pass. `irregular` is where the run ends: from `begin`
// up to there stands neither. Line by line, nothing is counted.
BulkLines CountPlainRunUnsearched(LineCounting counting, const char* bytes, size_t begin,
                                  size_t size, std::string_view mark);

}  // namespace modscout
