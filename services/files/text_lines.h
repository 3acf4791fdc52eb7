// The lines of a text file by the reading rules, from its bytes given block
// by block: a CR ends a line and takes an LF right after it along; an LF
// alone ends a line too, so that files with DOS and with Linux line ends
// read alike; NUL is dropped (a NUL between a CR and an LF keeps them
// apart); the end-of-file mark ends the file. A line of kMaxTextLength
// characters or more is too long. Pure: no file, no failure raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/files/bulk_lines.h"
#include "services/text/text.h"

namespace modscout {

inline constexpr char kEndOfFileMark = '\x1A';

// Text files are read in blocks of this many bytes from their start.
inline constexpr size_t kInputBlockSize = 64 * 1024;

class TextLines {
 public:
  enum class Next {
    kLine,       // a line was taken
    kMoreBytes,  // the bytes given are used up: Give the next ones, or GiveEnd
    kTooLong,    // the next line is too long; no more lines are taken
    kEnd,        // no line is left
  };
  enum class Ahead { kLine, kMoreBytes, kNone };

  struct Line {
    std::string_view text;
    // The text stands in the bytes given and stays valid while they do;
    // otherwise it is the lines' own storage, valid until the next Take.
    bool in_bytes_given = true;
  };

  // Lines skipped are counted as `counting` says; one this processor
  // cannot run counts them line by line.
  explicit TextLines(LineCounting counting = FastestLineCounting())
      : counting_(Supports(counting) ? counting : LineCounting::kLineByLine) {}

  // Starts over, for another file; storage is kept.
  void Reset();

  // The next bytes of the file. They must stay unchanged until a Take asks
  // for more; a line left unfinished in them is kept in the lines' own
  // storage by then. Bytes from an end-of-file mark on are left out.
  void Give(std::string_view bytes);
  // No bytes are left in the file.
  void GiveEnd() { no_more_bytes_ = true; }
  // Whether bytes are still wanted: not once the end was given or a mark met.
  bool WantsBytes() {
    Search();
    return !no_more_bytes_;
  }

  // Takes the next line. A line whose end is beyond the bytes given asks
  // for more bytes, unless it is too long already.
  Next Take(Line& line) {
    if (!searched_) SearchBeforeTake();
    if (!skip_line_feed_ && !gathering_ && !too_long_ && position_ < end_ && TakeWhole(line)) {
      return Next::kLine;
    }
    return TakeGathered(line);
  }
  // Whether a line is left, without taking it.
  Ahead Look();

  // Takes, as Take would, the lines that lie whole in the bytes given with
  // no NUL in them, as long as none begins with `mark` (not empty): they are only
  // counted. The last up to three of them go into `last`, the oldest first,
  // their number into `kept`. Returns how many lines were taken; the line it
  // stops before is left for Take. Plain runs of lines are counted in bulk.
  int64_t SkipLines(std::string_view mark, std::string_view (&last)[3], size_t& kept);

  // The next bytes, when asked for, end a line begun before them.
  bool InsideLine() const { return gathering_ || skip_line_feed_; }
  // The lines taken so far.
  int64_t lines_taken() const { return lines_taken_; }

 private:
  // The bytes given searched for their first NUL and end-of-file mark, when
  // that is not done yet (see searched_).
  void Search() {
    if (!searched_) SearchFrom(clean_to_);
  }
  // Finds end_ and next_nul_, no NUL and no mark standing before `from`.
  void SearchFrom(size_t from);
  // Before the first Take from bytes not yet searched.
  void SearchBeforeTake();
  // A line that lies whole in the bytes, with no NUL in it: taken as it
  // stands. False when the line is of another kind; nothing is taken then.
  bool TakeWhole(Line& line);
  Next TakeGathered(Line& line);
  // The LF that goes with a CR that ended the bytes given before, when the
  // next bytes begin with one. False while those bytes are still to come.
  bool TakeLineFeedAfterCarriageReturn();
  void EndedAt(size_t line_end);
  bool SkipEachLine(std::string_view mark, size_t end, size_t until, size_t& begin,
                    int64_t& taken) const;
  std::string_view LineBefore(size_t first, size_t& next) const;
  // The first `byte` at or after `from`, found anew only when `cached`
  // stands before `from`.
  size_t NextOf(size_t& cached, size_t from, char byte) const;

  LineCounting counting_;
  const char* bytes_ = nullptr;
  size_t position_ = 0;
  size_t end_ = 0;
  size_t size_ = 0;  // of the bytes given
  // Whether end_ and next_nul_ are found. Counting in bulk, Give leaves
  // that to the first call after it: a SkipLines then searches the plain
  // run at the bytes' start in the pass that counts its lines.
  bool searched_ = true;
  // Before that, no NUL and no mark stand in bytes[0, clean_to_).
  size_t clean_to_ = 0;
  // The first NUL at or after some place before the position, or the end.
  size_t next_nul_ = 0;
  bool no_more_bytes_ = false;
  // A CR ended the last line at the very end of the bytes: an LF first in
  // the next ones goes with it.
  bool skip_line_feed_ = false;
  // A line begun and not yet ended is in `gathered_`.
  bool gathering_ = false;
  std::string gathered_;
  bool too_long_ = false;
  int64_t lines_taken_ = 0;
};

}  // namespace modscout
