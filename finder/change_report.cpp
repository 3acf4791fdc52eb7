// The change reports: for every program file on the candidate list, the
// preamble and one change block per change header.
#include "finder/change_report.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "services/numeric.h"
#include "services/system.h"
#include "services/text_file.h"

namespace modscout {
namespace {

// A report shorter than this holds the preamble alone.
constexpr int32_t kReportThreshold = 1047;

// A change header starts with an asterisk and a backslash.
const Text kChangeMark = "*\\";

// The look-back slots S1 to S4: the three lines before the current one, and
// the current one. They start empty once and keep their texts from one
// program file to the next. Lines are read straight into spare storage that
// then becomes a slot, so no line is copied.
class LookBack {
 public:
  // Where the next line is read into.
  Text& Incoming() { return texts_[incoming_]; }

  // Puts the incoming line, line number `line_number`, into its slot: slot 1
  // to 4 for the first four lines, otherwise S1 takes S2, S2 takes S3, S3
  // takes S4 and S4 takes the line. Returns the line.
  const Text& Take(float line_number) {
    int slot = 4;
    if (line_number <= 4) {
      slot = static_cast<int>(line_number);
    } else {
      std::rotate(held_, held_ + 1, held_ + 4);  // the old S1 is now S4
    }
    std::swap(held_[slot - 1], incoming_);  // the dropped text becomes spare
    return (*this)[slot];
  }

  // S1 to S4.
  const Text& operator[](int slot) const { return texts_[held_[slot - 1]]; }

 private:
  Text texts_[5];
  int held_[4] = {0, 1, 2, 3};  // which text each slot holds
  int incoming_ = 4;
};

void WritePreamble(const Text& name) {
  WriteLine(3, " ");
  WriteLine(3, Concatenate("Filename - ", name));
  WriteLine(3, " ");
  WriteLine(
      3, Concatenate(Concatenate("This file consists of change lines for ", name), ".  Here is"));
  WriteLine(3, "a short description of the information provided.  On the line");
  WriteLine(3, "that starts with '*\\', you will find information about the updated");
  WriteLine(3, "code.  Following the '*\\' is the program name.  The next");
  WriteLine(3, "piece of information is the actual number of lines that have been");
  WriteLine(3, "changed.  The lines changed will also have a '>>' preceding them.");
  WriteLine(3, "You will find an additional three lines of code at the beginning");
  WriteLine(3, "and at the end of the changed lines to help you locate where to");
  WriteLine(3, "place the updated code.  Preceding the line that has'*\\', you");
  WriteLine(3, "will find the line number that the change begins on");
  WriteLine(3, Concatenate(Concatenate("for ", name), "."));
  WriteLine(3, " ");
  WriteLine(3, "For Example");
  WriteLine(3, " ");
  WriteLine(3, "*\\ ORDPOST09 02 09/08/89 PZ Correct to set single true");
  WriteLine(3, " ");
  WriteLine(3, "*\\ - Change Line");
  WriteLine(3, "ORDPOST - Name of program file");
  WriteLine(3, "09 - Version of ordpost within version (i.e. 6.30.09");
  WriteLine(3, "02 - Number of lines that have been changed");
  WriteLine(3, "09/08/89 - Date of Change");
  WriteLine(3, "PZ - Initials of programmer that made the change");
  WriteLine(3, "Correct to set single true - Description of change");
  WriteLine(3, " ");
  WriteLine(3, " ");
}

void WriteBlockHeading(float line_number, const LookBack& look_back) {
  WriteLine(3, " ");
  WriteLine(3, Text(65, '='));
  WriteText(3, "Line Number");
  WriteNumberLine(3, line_number);
  WriteLine(3, look_back[1]);
  WriteLine(3, look_back[2]);
  WriteLine(3, look_back[3]);
}

void ReportOneFile(const Text& name, LookBack& look_back) {
  // 1. Line number and end line start at 0; the report is NAME with TXT.
  float end_line = 0;
  float line_number = 0;
  const Text report_name =
      Concatenate(LeftPart(name, RoundToInteger(Extended(Length(name)) - 3)), "TXT");

  // 2. The progress line; the blanks cover what a longer name left.
  MoveCursor(11, 1);
  ShowLine(Concatenate(Concatenate("Processing File - ", name), Text(11, ' ')));

  // 3. The program file first, so a missing one stops before its report exists.
  OpenInput(name, 2);
  OpenOutput(report_name, 3);

  // 4.
  WritePreamble(name);

  // 5. Every line: count it, remember it, and write it when inside a block.
  while (!AtEnd(2)) {
    // Outside a block and past the fourth line, plain lines that are no
    // change header only move through the slots: pass over them in one step.
    if (end_line < line_number && line_number >= 4) {
      const SkippedLines skipped = SkipPlainLines(2, kChangeMark);
      if (skipped.count > 0) {
        line_number = CountOn(line_number, skipped.count - skipped.kept);
        for (int i = 0; i < skipped.kept; ++i) {
          look_back.Incoming().assign(skipped.last[i]);
          line_number = StoreSingle(Extended(line_number) + 1);
          look_back.Take(line_number);
        }
        continue;
      }
    }
    ReadLine(2, look_back.Incoming());
    line_number = StoreSingle(Extended(line_number) + 1);
    const Text& line = look_back.Take(line_number);

    if (TextEqual(LeftPart(line, 2), kChangeMark)) {
      const float change_count = StoreSingle(ValueOf(MidPart(line, 13, 2)));
      end_line = StoreSingle((Extended(line_number) + change_count) + 3);
      WriteBlockHeading(line_number, look_back);
    }

    if (end_line >= line_number) {
      if (line_number <= Extended(end_line) - 3) {
        WriteLine(3, Concatenate(">>  ", line));
      } else {
        WriteLine(3, line);
      }
    }
  }

  // 6. The report's length while it is still open, then close both files.
  const int32_t report_length = FileLength(3);
  CloseChannel(2);
  CloseChannel(3);

  // 7. A report holding the preamble alone is deleted.
  if (report_length < kReportThreshold) RunCommand(Concatenate("DEL ", report_name));
}

}  // namespace

void WriteChangeReports() {
  LookBack look_back;

  // 1, 2. Every name on the candidate list.
  OpenInput("FILETEMP.002", 1);
  ReadAheadFilesListedIn("FILETEMP.002", kChangeMark);
  while (!AtEnd(1)) {
    const Text name = ReadLine(1);
    ReportOneFile(name, look_back);
  }

  // 3. Close everything and delete the candidate list.
  CloseChannel(1);
  CloseAll();
  RunCommand("DEL FILETEMP.002");
}

}  // namespace modscout
