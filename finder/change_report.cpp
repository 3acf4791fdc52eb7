// The change reports: for every program file on the candidate list, the
// preamble and one change block per change header.
#include "finder/change_report.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finder/code_address.h"
#include "finder/report_body.h"
#include "services/readahead/read_ahead.h"
#include "services/run.h"

namespace modscout {
namespace {

constexpr CodeSegment At{3};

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

// A body built ahead is given up beyond this many bytes: it is built in its
// turn instead.
constexpr size_t kLargestBodyAhead = 1 << 20;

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

// Every report begins with the bytes of its first line and the start of its
// second. A file under a report's name is replaced only when it is a report
// (or a start of one, a report cut short), so that nobody's own notes go.
constexpr std::string_view kReportStart = " \r\nFilename - ";
static_assert(kReportStart.substr(0, 1) == kPreamble[0].before &&
              kReportStart.substr(1, 2) == "\r\n" && kReportStart.substr(3) == kPreamble[1].before);
constexpr OutputRules kReportRules = {
    .own_start = kReportStart, .own_kind = "change report", .access_of_channel = kProgramFile};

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

// The preamble of one report, its storage kept for the next one: its bytes
// and its write calls, made anew only for a name of another length.
struct Preamble {
  Text bytes;
  size_t name_size = std::string::npos;
  WriteCall calls[kPreambleLines] = {};
  size_t count = 0;  // the calls made before a line too long
};

// The preamble with `name` in place, written as its 28 WriteLine calls
// would write it. A name too long for a line's text fails at that line as
// joining its texts would, after the lines before it.
void WritePreamble(ChannelTable& files, const Text& name, Preamble& preamble) {
  static const PreambleForm form;
  if (preamble.name_size != name.size()) {
    const auto too_long = [&name](const PreambleLine& line) {
      return line.named && line.before.size() + name.size() + line.after.size() >
                               static_cast<size_t>(kMaxTextLength);
    };
    size_t count = 0;
    while (count < kPreambleLines && !too_long(kPreamble[count])) ++count;
    for (size_t i = 0; i < count; ++i) {
      preamble.calls[i] = {form.ends[i].without_names + form.ends[i].names * name.size(),
                           kPreamble[i].where};
    }
    preamble.count = count;
    preamble.name_size = name.size();
  }

  Text& bytes = preamble.bytes;
  bytes.clear();
  for (size_t i = 0; i < form.pieces.size(); ++i) {
    if (i > 0) bytes += name;
    bytes += form.pieces[i];
  }
  files.WriteCalls(kReport, bytes, preamble.calls, preamble.count);
  if (preamble.count < kPreambleLines) {
    const PreambleLine& line = kPreamble[preamble.count];
    files.WriteLine(kReport,
                    Concatenate(Concatenate(Text(line.before), name, line.joined), Text(line.after),
                                line.joined),
                    line.where);
  }
}

// A report's body, built on a worker from the bytes of its program file.
struct BuiltBody final : WorkProduct {
  ReportBytes out;
  BodyStop stop;

  size_t ByteSize() const override {
    return sizeof *this + out.bytes.capacity() + out.calls.capacity() * sizeof(WriteCall);
  }
};

std::unique_ptr<WorkProduct> BuildBody(std::string_view bytes) {
  auto built = std::make_unique<BuiltBody>();
  ReportBody body(built->out);
  // The file's bytes in the blocks ReadBlock gives, so that the body is the
  // one built synchronously (a line too long is judged within its block).
  for (size_t at = 0; at < bytes.size(); at += kInputBlockSize) {
    if (!body.Take(bytes.substr(at, kInputBlockSize))) break;
    if (built->out.bytes.size() > kLargestBodyAhead) return nullptr;
  }
  body.End();
  built->stop = body.stop();
  return built;
}

void WriteReportBytes(ChannelTable& files, ReportBytes& out) {
  files.WriteCalls(kReport, out.bytes, out.calls.data(), out.calls.size());
  out.Clear();
}

// The body's last bytes written, then the report's length taken.
int32_t WriteLastBytesThenLength(ChannelTable& files, ReportBytes& out) {
  const int32_t length = files.WriteCallsThenLength(kReport, out.bytes, out.calls.data(),
                                                    out.calls.size(), At(0x0096));
  out.Clear();
  return length;
}

// The body built synchronously from the program file's bytes as they are
// read, each block's lines written before the next block is read, the last
// ones left in `built` for the caller to write. A block that ends a line
// begun before it is read as that line; any other as the question whether a
// line is left.
void BuildBodySynchronously(ChannelTable& files, BuiltBody& built) {
  built.out.Clear();
  ReportBody body(built.out);
  bool more = true;
  while (more) {
    const std::string_view block =
        files.ReadBlock(kProgramFile, body.inside_line() ? At(0x0082) : At(0x0073));
    if (block.empty()) {
      body.End();
      more = false;
    } else {
      more = body.Take(block);
    }
    if (more) WriteReportBytes(files, built.out);
  }
  built.stop = body.stop();
}

// Where the body stopped before its file's end, the call that fails there
// is made, to fail as it does.
void FailAsTheBodyStopped(Run& run, const BodyStop& stop) {
  switch (stop.cause) {
    case BodyStop::Cause::kNone:
      return;
    case BodyStop::Cause::kLineTooLong:
      run.files.RaiseLineTooLong(kProgramFile, stop.line, At(0x0082));
    case BodyStop::Cause::kCountRefused:
      run.files.ValueOnLine(kProgramFile, static_cast<int64_t>(stop.line_number), stop.text,
                            At(0x0087));
      return;
    case BodyStop::Cause::kMarkedLineTooLong:
      run.notes.Add(MarkedLineTooLongNote(run.files.InputOn(kProgramFile)->file().ShownName(),
                                          stop.line, stop.text.size(), kChangedLineMark,
                                          kMaxTextLength));
      Concatenate(Text(kChangedLineMark), stop.text, At(0x008E));
      return;
  }
}

// A body built in its turn keeps its storage for the next file up to this
// many bytes; a larger one gives it back, so that the memory a run holds
// between files stays what it was.
constexpr size_t kLargestBodyKept = 16 * 1024;

// What the reports share, its storage kept from one report to the next.
struct ReportStorage {
  Preamble preamble;
  BuiltBody in_turn;  // the body of a file built in its turn
  Text progress;      // the progress line

  // After the body built in its turn was written.
  void KeepOrFreeBody() {
    if (in_turn.out.bytes.capacity() + in_turn.out.calls.capacity() * sizeof(WriteCall) >
        kLargestBodyKept) {
      in_turn.out.bytes.Release();
      in_turn.out.calls.Release();
    }
  }
};

// The progress line of `name` into `line`, as joining "Processing File - ",
// the name and the blanks makes it (a line too long fails as the join
// would), in the line's storage kept from the name before.
void MakeProgressLine(const Text& name, Text& line) {
  constexpr std::string_view kProcessing = "Processing File - ";
  constexpr Where where = At(0x0069);
  if (kProcessing.size() + name.size() + kProgressBlanks > static_cast<size_t>(kMaxTextLength)) {
    throw RunError(kIllegalFunctionCall, where);
  }
  try {
    line.assign(kProcessing);
    line += name;
    line.append(kProgressBlanks, ' ');
  } catch (const std::bad_alloc&) {
    NoRoomForText(where);
  }
}

// The report of one program file.
void ReportOneFile(Run& run, const Text& name, ReadAhead& ahead, ReportStorage& storage) {
  // The length less the extension's is a whole number from -3 to 32,764,
  // which rounding to an integer leaves as it is: it is taken as such.
  const auto kept = static_cast<int16_t>(Length(name) - kExtensionLength);
  const Text report_name = Concatenate(LeftPart(name, kept, At(0x0065)), "TXT", At(0x0065));

  run.console.MoveCursor(kProgressRow, 1, At(0x0068));
  MakeProgressLine(name, storage.progress);
  run.console.ShowLine(storage.progress);

  // The program file first, so that a missing one stops the run before its
  // report exists; an existing report is emptied. The report is no easier
  // to read than its program file.
  ahead.OpenInput(name, kProgramFile, At(0x006C));
  run.files.OpenOutput(report_name, kReport, kReportRules, At(0x006D));
  WritePreamble(run.files, name, storage.preamble);

  // The body: built ahead from this very file, or built now.
  std::unique_ptr<WorkProduct> made = ahead.TakeFor(kProgramFile);
  BuiltBody& body = made ? static_cast<BuiltBody&>(*made) : storage.in_turn;
  if (!made) BuildBodySynchronously(run.files, body);

  // The report's length is taken while it is still open. A body that ends
  // at its file's end is written with it, in one pass.
  int32_t report_length = 0;
  if (body.stop.cause == BodyStop::Cause::kNone) {
    report_length = WriteLastBytesThenLength(run.files, body.out);
  } else {
    WriteReportBytes(run.files, body.out);
    FailAsTheBodyStopped(run, body.stop);
    report_length = run.files.FileLength(kReport, At(0x0096));
  }
  if (!made) storage.KeepOrFreeBody();
  run.files.CloseChannel(kProgramFile, At(0x0097));
  run.files.CloseChannel(kReport, At(0x0098));
  if (report_length < kReportThreshold) run.commands.RunDel(report_name, At(0x009B));
}

}  // namespace

void WriteChangeReports(Run& run) {
  run.files.OpenInput("FILETEMP.002", kCandidateList, At(0x00A4));
  // The names are read a few files ahead of the reports, so that the
  // bodies of the files after the one in hand are built meanwhile.
  ReadAhead ahead(run.files, BuildBody, [&run](Text& name) {
    if (run.files.AtEnd(kCandidateList, At(0x00A6))) return false;
    run.files.ReadLine(kCandidateList, name, At(0x00A7));
    return true;
  });
  Text name;
  ReportStorage storage;  // serves every report in turn
  while (ahead.Next(name)) ReportOneFile(run, name, ahead, storage);

  // Done with the list: every channel closed, the work file deleted.
  run.files.CloseChannel(kCandidateList, At(0x00AC));
  run.files.CloseAll(At(0x00AD));
  run.commands.RunCommand("DEL FILETEMP.002", At(0x00AE));
}

}  // namespace modscout
