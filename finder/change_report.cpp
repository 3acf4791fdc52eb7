// The change reports: for every program file on the candidate list, the
// preamble and one change block per change header.
#include "finder/change_report.h"

#include <cstdint>
#include <utility>

#include "services/numeric.h"
#include "services/system.h"
#include "services/text_file.h"

namespace modscout {
namespace {

// The address that the run-time error report shows for a call of this file
// that fails: this file's segment and the call's own offset, fixed so that
// the report stays the same whatever lines move.
constexpr Where At(uint16_t offset) { return Where::At(3, offset); }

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
    if (line_number <= 4) {
      const int slot = static_cast<int>(line_number);
      std::swap(held_[slot - 1], incoming_);  // the slot's old text becomes spare
      return (*this)[slot];
    }
    const int dropped = held_[0];  // S1's old text becomes spare
    held_[0] = held_[1];
    held_[1] = held_[2];
    held_[2] = held_[3];
    held_[3] = incoming_;
    incoming_ = dropped;
    return (*this)[4];
  }

  // S1 to S4.
  const Text& operator[](int slot) const { return texts_[held_[slot - 1]]; }

 private:
  Text texts_[5];
  int held_[4] = {0, 1, 2, 3};  // which text each slot holds
  int incoming_ = 4;
};

void WritePreamble(const Text& name) {
  WriteLine(3, " ", At(0x0037));
  WriteLine(3, Concatenate("Filename - ", name, At(0x0038)), At(0x0038));
  WriteLine(3, " ", At(0x0039));
  WriteLine(3,
            Concatenate(Concatenate("This file consists of change lines for ", name, At(0x003B)),
                        ".  Here is", At(0x003B)),
            At(0x003A));
  WriteLine(3, "a short description of the information provided.  On the line", At(0x003C));
  WriteLine(3, "that starts with '*\\', you will find information about the updated", At(0x003D));
  WriteLine(3, "code.  Following the '*\\' is the program name.  The next", At(0x003E));
  WriteLine(3, "piece of information is the actual number of lines that have been", At(0x003F));
  WriteLine(3, "changed.  The lines changed will also have a '>>' preceding them.", At(0x0040));
  WriteLine(3, "You will find an additional three lines of code at the beginning", At(0x0041));
  WriteLine(3, "and at the end of the changed lines to help you locate where to", At(0x0042));
  WriteLine(3, "place the updated code.  Preceding the line that has'*\\', you", At(0x0043));
  WriteLine(3, "will find the line number that the change begins on", At(0x0044));
  WriteLine(3, Concatenate(Concatenate("for ", name, At(0x0045)), ".", At(0x0045)), At(0x0045));
  WriteLine(3, " ", At(0x0046));
  WriteLine(3, "For Example", At(0x0047));
  WriteLine(3, " ", At(0x0048));
  WriteLine(3, "*\\ ORDPOST09 02 09/08/89 PZ Correct to set single true", At(0x0049));
  WriteLine(3, " ", At(0x004A));
  WriteLine(3, "*\\ - Change Line", At(0x004B));
  WriteLine(3, "ORDPOST - Name of program file", At(0x004C));
  WriteLine(3, "09 - Version of ordpost within version (i.e. 6.30.09", At(0x004D));
  WriteLine(3, "02 - Number of lines that have been changed", At(0x004E));
  WriteLine(3, "09/08/89 - Date of Change", At(0x004F));
  WriteLine(3, "PZ - Initials of programmer that made the change", At(0x0050));
  WriteLine(3, "Correct to set single true - Description of change", At(0x0051));
  WriteLine(3, " ", At(0x0052));
  WriteLine(3, " ", At(0x0053));
}

void WriteBlockHeading(float line_number, const LookBack& look_back) {
  WriteLine(3, " ", At(0x0057));
  WriteLine(3, Text(65, '='), At(0x0058));
  WriteText(3, "Line Number", At(0x0059));
  WriteNumberLine(3, line_number, At(0x005A));
  WriteLine(3, look_back[1], At(0x005B));
  WriteLine(3, look_back[2], At(0x005C));
  WriteLine(3, look_back[3], At(0x005D));
}

void ReportOneFile(const Text& name, LookBack& look_back) {
  // 1. Line number and end line start at 0; the report is NAME with TXT.
  float end_line = 0;
  float line_number = 0;
  const Text report_name = Concatenate(
      LeftPart(name, RoundToInteger(Extended(Length(name)) - 3, At(0x0065)), At(0x0065)), "TXT",
      At(0x0065));

  // 2. The progress line; the blanks cover what a longer name left.
  MoveCursor(11, 1, At(0x0068));
  ShowLine(
      Concatenate(Concatenate("Processing File - ", name, At(0x0069)), Text(11, ' '), At(0x0069)));

  // 3. The program file first, so a missing one stops before its report exists.
  OpenInput(name, 2, At(0x006C));
  OpenOutput(report_name, 3, At(0x006D));

  // 4.
  WritePreamble(name);

  // 5. Every line: count it, remember it, and write it when inside a block.
  while (!AtEnd(2, At(0x0073))) {
    ReadLine(2, look_back.Incoming(), At(0x0082));
    line_number = StoreSingle(Extended(line_number) + 1, At(0x0083));
    const Text& line = look_back.Take(line_number);

    if (TextEqual(LeftPart(line, 2, At(0x0086)), kChangeMark)) {
      const float change_count =
          StoreSingle(ValueOf(MidPart(line, 13, 2, At(0x0087)), At(0x0087)), At(0x0087));
      end_line = StoreSingle((Extended(line_number) + change_count) + 3, At(0x0088));
      WriteBlockHeading(line_number, look_back);
    }

    if (end_line >= line_number) {
      if (line_number <= Extended(end_line) - 3) {
        WriteLine(3, Concatenate(">>  ", line, At(0x008E)), At(0x008E));
      } else {
        WriteLine(3, line, At(0x0090));
      }
    }
  }

  // 6. The report's length while it is still open, then close both files.
  const int32_t report_length = FileLength(3, At(0x0096));
  CloseChannel(2, At(0x0097));
  CloseChannel(3, At(0x0098));

  // 7. A report holding the preamble alone is deleted.
  if (report_length < kReportThreshold)
    RunCommand(Concatenate("DEL ", report_name, At(0x009B)), At(0x009B));
}

}  // namespace

void WriteChangeReports() {
  LookBack look_back;

  // 1, 2. Every name on the candidate list.
  OpenInput("FILETEMP.002", 1, At(0x00A4));
  while (!AtEnd(1, At(0x00A6))) {
    const Text name = ReadLine(1, At(0x00A7));
    ReportOneFile(name, look_back);
  }

  // 3. Close everything and delete the candidate list.
  CloseChannel(1, At(0x00AC));
  CloseAll(At(0x00AD));
  RunCommand("DEL FILETEMP.002", At(0x00AE));
}

}  // namespace modscout
