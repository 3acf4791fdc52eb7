// The change reports: for every program file on the candidate list, the
// preamble and one change block per change header.
#include "finder/change_report.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/numeric.h"
#include "services/system.h"
#include "services/text_file.h"
#include "services/user_notes.h"

namespace modscout {
namespace {

// The address that the run-time error report shows for a call of this file
// that fails: this file's segment and the call's own offset, fixed so that
// the report stays the same whatever lines move.
constexpr Where At(uint16_t offset) { return Where::At(3, offset); }

// The channels of the report phase.
constexpr int kCandidateList = 1;
constexpr int kProgramFile = 2;
constexpr int kReport = 3;

// A report shorter than this holds the preamble alone.
constexpr int32_t kReportThreshold = 1047;

// The progress line stands on this row, its name followed by enough blanks
// to cover what a longer name left there.
constexpr int16_t kProgressRow = 11;
constexpr int kProgressBlanks = 11;

// A report's name is the program file's name with its extension replaced.
constexpr int kExtensionLength = 3;

// The change count stands in these columns of a change header.
constexpr int16_t kCountColumn = 13;
constexpr int16_t kCountWidth = 2;

// A change block: the line number under a rule of equals signs, the lines
// before the header, the header and the changed lines marked, then as many
// plain lines after them.
constexpr int kRuleWidth = 65;
constexpr int kContextLines = 3;
const Text kChangedLineMark = ">>  ";

// A change header starts with an asterisk and a backslash.
constexpr std::string_view kChangeMark = "*\\";
constexpr int16_t kChangeMarkLength = 2;

// The look-back slots S1 to S4: the three lines before the current one, and
// the current one. They start empty for every program file, so the lines
// before a header are always its own file's, empty where the file has none.
// Lines are read straight into spare storage that then becomes a slot, so
// no line is copied. The slots stand in a ring: a move of every slot by one
// place is a step of where S1 stands.
class LookBack {
 public:
  LookBack() = default;
  LookBack(const LookBack&) = delete;
  LookBack& operator=(const LookBack&) = delete;

  // Every slot empty, for the next program file; their storage is kept.
  void Empty() {
    for (Text& text : texts_) text.clear();
  }

  // Where the next line is read into.
  Text& Incoming() { return *incoming_; }

  // Puts the incoming line into S4 after S1 took S2, S2 took S3 and S3 took
  // S4. Returns the line.
  const Text& Take() {
    first_ = (first_ + 1) % kSlots;  // S1's old text is now S4's place
    Text*& last = held_[Place(kSlots)];
    std::swap(last, incoming_);  // and becomes spare
    return *last;
  }

  // S1 to S4.
  const Text& operator[](int slot) const { return *held_[Place(slot)]; }

 private:
  static constexpr unsigned kSlots = 4;
  unsigned Place(int slot) const { return (first_ + static_cast<unsigned>(slot) - 1) % kSlots; }

  Text texts_[kSlots + 1];
  Text* held_[kSlots] = {&texts_[0], &texts_[1], &texts_[2], &texts_[3]};  // the ring of slots
  unsigned first_ = 0;                                                     // where S1 stands
  Text* incoming_ = &texts_[4];
};

// One line of the preamble: a text, or the program file's name between two
// texts, joined at `joined`; written by a call at `where`.
struct PreambleLine {
  std::string_view before;
  bool named = false;
  std::string_view after = {};
  Where where = {};
  Where joined = {};
};

constexpr bool kName = true;

// The 28 lines of the preamble, each line at its own address.
constexpr PreambleLine kPreamble[] = {
    {" ", !kName, {}, At(0x0037)},
    {"Filename - ", kName, "", At(0x0038), At(0x0038)},
    {" ", !kName, {}, At(0x0039)},
    {"This file consists of change lines for ", kName, ".  Here is", At(0x003A), At(0x003B)},
    {"a short description of the information provided.  On the line", !kName, {}, At(0x003C)},
    {"that starts with '*\\', you will find information about the updated", !kName, {}, At(0x003D)},
    {"code.  Following the '*\\' is the program name.  The next", !kName, {}, At(0x003E)},
    {"piece of information is the actual number of lines that have been", !kName, {}, At(0x003F)},
    {"changed.  The lines changed will also have a '>>' preceding them.", !kName, {}, At(0x0040)},
    {"You will find an additional three lines of code at the beginning", !kName, {}, At(0x0041)},
    {"and at the end of the changed lines to help you locate where to", !kName, {}, At(0x0042)},
    {"place the updated code.  Preceding the line that has'*\\', you", !kName, {}, At(0x0043)},
    {"will find the line number that the change begins on", !kName, {}, At(0x0044)},
    {"for ", kName, ".", At(0x0045), At(0x0045)},
    {" ", !kName, {}, At(0x0046)},
    {"For Example", !kName, {}, At(0x0047)},
    {" ", !kName, {}, At(0x0048)},
    {"*\\ ORDPOST09 02 09/08/89 PZ Correct to set single true", !kName, {}, At(0x0049)},
    {" ", !kName, {}, At(0x004A)},
    {"*\\ - Change Line", !kName, {}, At(0x004B)},
    {"ORDPOST - Name of program file", !kName, {}, At(0x004C)},
    {"09 - Version of ordpost within version (i.e. 6.30.09", !kName, {}, At(0x004D)},
    {"02 - Number of lines that have been changed", !kName, {}, At(0x004E)},
    {"09/08/89 - Date of Change", !kName, {}, At(0x004F)},
    {"PZ - Initials of programmer that made the change", !kName, {}, At(0x0050)},
    {"Correct to set single true - Description of change", !kName, {}, At(0x0051)},
    {" ", !kName, {}, At(0x0052)},
    {" ", !kName, {}, At(0x0053)},
};
constexpr size_t kPreambleLines = std::size(kPreamble);

// The preamble's bytes with the name left out, cut where the name goes, and
// where each line ends: the same for every report, made once.
struct PreambleForm {
  PreambleForm() {
    for (size_t i = 0; i < kPreambleLines; ++i) {
      const PreambleLine& line = kPreamble[i];
      pieces.back() += line.before;
      if (line.named) {
        pieces.emplace_back();
        ++named_so_far;
      }
      pieces.back() += line.after;
      pieces.back() += "\r\n";
      size_t length = 0;
      for (const std::string& piece : pieces) length += piece.size();
      ends[i] = {length, named_so_far};
    }
  }

  struct End {
    size_t without_names;  // the line's end, the names before it not counted
    size_t names;          // how many names stand up to it
  };
  std::vector<std::string> pieces = {""};  // one more than there are names
  End ends[kPreambleLines] = {};
  size_t named_so_far = 0;
};

// The preamble with `name` in place, written as its 28 WriteLine calls
// would write it. A name too long for a line's text fails at that line as
// joining its texts would, after the lines before it.
void WritePreamble(const Text& name) {
  static const PreambleForm form;
  static Text bytes;  // kept from one report to the next
  const auto too_long = [&name](const PreambleLine& line) {
    return line.named && line.before.size() + name.size() + line.after.size() >
                             static_cast<size_t>(kMaxTextLength);
  };
  size_t count = 0;
  while (count < kPreambleLines && !too_long(kPreamble[count])) ++count;

  bytes.clear();
  for (size_t i = 0; i < form.pieces.size(); ++i) {
    if (i > 0) bytes += name;
    bytes += form.pieces[i];
  }
  WriteCall calls[kPreambleLines];
  for (size_t i = 0; i < count; ++i) {
    calls[i] = {form.ends[i].without_names + form.ends[i].names * name.size(), kPreamble[i].where};
  }
  WriteCalls(kReport, bytes, calls, count);
  if (count < kPreambleLines) {
    const PreambleLine& line = kPreamble[count];
    WriteLine(kReport,
              Concatenate(Concatenate(Text(line.before), name, line.joined), Text(line.after),
                          line.joined),
              line.where);
  }
}

void WriteBlockHeading(float line_number, const LookBack& look_back) {
  WriteLine(kReport, " ", At(0x0057));
  WriteLine(kReport, Text(kRuleWidth, '='), At(0x0058));
  WriteText(kReport, "Line Number", At(0x0059));
  WriteNumberLine(kReport, line_number, At(0x005A));
  WriteLine(kReport, look_back[1], At(0x005B));
  WriteLine(kReport, look_back[2], At(0x005C));
  WriteLine(kReport, look_back[3], At(0x005D));
}

// The report of one program file. Line number and end line start at 0 and
// the look-back slots empty for every file.
void ReportOneFile(const Text& name, LookBack& look_back) {
  float end_line = 0;
  float line_number = 0;
  look_back.Empty();
  const Text report_name = Concatenate(
      LeftPart(name, RoundToInteger(Extended(Length(name)) - kExtensionLength, At(0x0065)),
               At(0x0065)),
      "TXT", At(0x0065));

  MoveCursor(kProgressRow, 1, At(0x0068));
  ShowLine(Concatenate(Concatenate("Processing File - ", name, At(0x0069)),
                       Text(kProgressBlanks, ' '), At(0x0069)));

  // The program file first, so that a missing one stops the run before its
  // report exists; an existing report is emptied.
  OpenInput(name, kProgramFile, At(0x006C));
  OpenOutput(report_name, kReport, At(0x006D));
  WritePreamble(name);

  // Every line is counted and goes through the look-back slots; a change
  // header opens a block, and the lines inside a block are written, the
  // changed ones marked.
  while (!AtEnd(kProgramFile, At(0x0073))) {
    ReadLine(kProgramFile, look_back.Incoming(), At(0x0082));
    line_number = AddOne(line_number, At(0x0083));
    const Text& line = look_back.Take();

    if (LeftPartEquals(line, kChangeMarkLength, kChangeMark, At(0x0086))) {
      const Text count_field = MidPart(line, kCountColumn, kCountWidth, At(0x0087));
      ReadingChangeCount(kProgramFile, line_number, count_field);
      const float change_count = StoreSingle(ValueOf(count_field, At(0x0087)), At(0x0087));
      end_line = StoreSingle((Extended(line_number) + change_count) + kContextLines, At(0x0088));
      WriteBlockHeading(line_number, look_back);
    }

    if (end_line >= line_number) {
      if (line_number <= Extended(end_line) - kContextLines) {
        WriteLine(kReport, Concatenate(kChangedLineMark, line, At(0x008E)), At(0x008E));
      } else {
        WriteLine(kReport, line, At(0x0090));
      }
    }
  }

  // The report's length is taken while it is still open.
  const int32_t report_length = FileLength(kReport, At(0x0096));
  CloseChannel(kProgramFile, At(0x0097));
  CloseChannel(kReport, At(0x0098));
  if (report_length < kReportThreshold)
    RunCommand(Concatenate("DEL ", report_name, At(0x009B)), At(0x009B));
}

}  // namespace

void WriteChangeReports() {
  LookBack look_back;

  OpenInput("FILETEMP.002", kCandidateList, At(0x00A4));
  while (!AtEnd(kCandidateList, At(0x00A6))) {
    const Text name = ReadLine(kCandidateList, At(0x00A7));
    ReportOneFile(name, look_back);
  }

  // Done with the list: every channel closed, the work file deleted.
  CloseChannel(kCandidateList, At(0x00AC));
  CloseAll(At(0x00AD));
  RunCommand("DEL FILETEMP.002", At(0x00AE));
}

}  // namespace modscout
