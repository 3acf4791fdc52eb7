// The body of a change report, everything after its preamble, made from the
// bytes of its program file: every line is counted, a change header opens a
// block, and the lines inside a block are written, the changed ones marked.
// Pure: it reads no file and raises nothing, so it may run on any thread;
// where the report would stop, it says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "finder/report_bytes.h"
#include "services/files/text_lines.h"
#include "services/text/text.h"

namespace modscout {

// The mark before a changed line.
inline constexpr std::string_view kChangedLineMark = ">>  ";

// Why a body ends before its file does: the call of the report that fails
// there, with what it fails on.
struct BodyStop {
  enum class Cause {
    kNone,
    kLineTooLong,        // reading the line: error 5
    kCountRefused,       // reading the change count: ValueOf of `text` fails
    kMarkedLineTooLong,  // the changed line `text` with its mark: error 5
  };
  Cause cause = Cause::kNone;
  int64_t line = 0;       // the number of the line it stops at
  float line_number = 0;  // the same as the report counts it
  Text text;
};

class ReportBody {
 public:
  // Writes into `out`; every line number starts at 0 and the lines before
  // the first line are empty.
  // Lines outside a block are counted as `counting` says.
  explicit ReportBody(ReportBytes& out, LineCounting counting = FastestLineCounting())
      : out_(out), lines_(counting) {}

  // The next bytes of the program file, needed only during the call. False
  // once no more bytes are wanted: the end-of-file mark was met
  // or the body stopped.
  bool Take(std::string_view bytes);
  // The program file has no more bytes: its last line is taken.
  void End();

  const BodyStop& stop() const { return stop_; }
  // The next bytes, when asked for, are read in the middle of a line.
  bool inside_line() const { return lines_.InsideLine(); }

 private:
  void TakeLines();
  void SkipLines();
  void Line(const TextLines::Line& line);
  void Heading();
  // The lines before the next one are copied into storage of their own,
  // before the bytes given go.
  void KeepLinesBefore();

  ReportBytes& out_;
  TextLines lines_;
  float line_number_ = 0;
  float end_line_ = 0;
  // The current line and the three before it, in a ring: slot `current_`,
  // then the ones before it backwards. Each is a view of the bytes given, of
  // a line gathered into `own_` or of the lines kept in `kept_`.
  static constexpr unsigned kSlots = 4;
  std::string_view slots_[kSlots];
  Text own_[kSlots];
  // The lines kept before the bytes went, one after the other, in one of
  // two stores in turn, since the lines copied may stand in the other: in
  // the store's own bytes when they fit (lines of a usual length do), else
  // in its text.
  struct KeptLines {
    static constexpr size_t kInline = 400;
    char bytes[kInline];
    Text text;
  };
  KeptLines kept_[2];
  unsigned kept_store_ = 0;
  unsigned current_ = 0;
  BodyStop stop_;
};

}  // namespace modscout
