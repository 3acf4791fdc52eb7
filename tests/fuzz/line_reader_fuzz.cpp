// The input channel's line reader against a reference model of the reading
// rules, byte by byte: CR ends a line and takes an LF right after it along,
// an LF alone ends a line too, NUL is dropped (and keeps a CR and an LF
// apart), 1Ah ends the file, a line of 32,767 characters or more is
// error 5. The reader is driven through the channels of a run of its own,
// AtEnd and ReadLine, on a file read block by block; the same bytes are also
// given to a TextLines reader directly, in blocks of any size, lines skipped
// up to a mark and taken in turn.
//
// Input: an options byte, a filler byte, then the file's bytes.
//   options bits 0-1: what stands before those bytes: nothing; plain lines
//     that put the block boundary near the bytes; a run of letters close to
//     the line limit, which the bytes continue.
//   bit 2: the direct reader skips lines up to the mark "*\\" before each
//     line it takes.
//   bits 3-4: how the direct reader counts the lines it skips: the fastest
//     this processor runs, line by line, 32 or 64 bytes at a time (where
//     the processor cannot, line by line).
//   bits 5-6: unused.
//   bit 7: ReadLine into one text reused from line to line rather than into
//     a new one for each line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/channel_table.h"
#include "services/files/text_lines.h"
#include "services/run.h"
#include "services/text/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/host_files.h"
#include "tests/support/printable.h"
#include "tests/support/run_time_error.h"

namespace modscout::fuzz {
namespace {

using testing::Printable;
using testing::RaisedBy;
using testing::WriteBytes;

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kMark = '\x1A';
constexpr size_t kReaderBlock = 64 * 1024;

struct ModelLine {
  std::string text;
  bool too_long = false;  // error 5
};

// The lines ReadLine gives one after another, by the rules read byte by byte.
std::vector<ModelLine> ModelLines(std::string_view file) {
  const size_t end = std::min(file.find(kMark), file.size());
  std::vector<ModelLine> lines;
  size_t position = 0;
  while (position < end) {
    ModelLine line;
    while (position < end) {
      const char c = file[position++];
      if (c == kCr) {
        if (position < end && file[position] == kLf) ++position;
        break;
      }
      if (c == kLf) break;
      if (c != kNul) line.text += c;
    }
    line.too_long = line.text.size() >= static_cast<size_t>(kMaxTextLength);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::filesystem::path Scratch(const char* name) {
  return ScratchDirectory("modscout-fuzz-lines") / name;
}

// The scratch directory, its file made before the drive first looks at it,
// so that the drive knows it.
std::string PreparedDrive() {
  WriteBytes(Scratch("F.PRG"), "");
  return ScratchDirectory("modscout-fuzz-lines").string();
}

// The run the channel reads on: drive C: is the scratch directory; the
// process stays where it was started, where the fuzzer keeps its corpus and
// findings.
Run& LinesRun() {
  static Run run(PreparedDrive());
  return run;
}

std::string PlainFiller(size_t size) {
  static constexpr std::string_view kLine = "filler text 0123\r\n";
  std::string filler;
  while (filler.size() < size) filler += kLine;
  filler.resize(size);
  return filler;
}

// TextLines given the bytes in blocks of `block` bytes, each overwritten
// once used, gives the model's lines; with `skip`, SkipLines first before
// every line taken, its lines counted and its last three the model's.
void CheckDirectReader(const std::string& file, const std::vector<ModelLine>& lines, size_t block,
                       bool skip, LineCounting counting) {
  TextLines reader(counting);
  std::string given;
  size_t at = 0;
  size_t next = 0;
  while (true) {
    if (skip) {
      std::string_view last[3];
      size_t kept = 0;
      const int64_t skipped = reader.SkipLines("*\\", last, kept);
      Check(next + static_cast<size_t>(skipped) <= lines.size(), "SkipLines went past the end");
      for (size_t i = 0; i < kept; ++i) {
        const ModelLine& line = lines[next + static_cast<size_t>(skipped) - kept + i];
        Check(last[i] == line.text, "SkipLines kept a wrong line", Printable(std::string(last[i])));
      }
      next += static_cast<size_t>(skipped);
      Check(reader.lines_taken() == static_cast<int64_t>(next), "SkipLines' count");
    }
    TextLines::Line line;
    const TextLines::Next taken = reader.Take(line);
    if (taken == TextLines::Next::kMoreBytes) {
      std::fill(given.begin(), given.end(), '#');
      if (at == file.size()) {
        reader.GiveEnd();
      } else {
        given.assign(file, at, block);
        at += given.size();
        reader.Give(given);
      }
      continue;
    }
    if (taken == TextLines::Next::kEnd) {
      Check(next == lines.size(), "TextLines ended early");
      return;
    }
    Check(next < lines.size(), "TextLines gave a line past the end");
    if (taken == TextLines::Next::kTooLong) {
      Check(lines[next].too_long, "TextLines found a line too long that is not");
      return;
    }
    Check(!lines[next].too_long, "TextLines gave a line too long");
    Check(std::string(line.text) == lines[next].text, "TextLines gave a wrong line",
          Printable(std::string(line.text)) + " / " + Printable(lines[next].text));
    ++next;
  }
}

void CheckInput(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint8_t options = data[0];
  const size_t shift = data[1];
  std::string file;
  switch (options & 3) {
    case 1:
      file = PlainFiller(kReaderBlock - 128 + shift);
      break;
    case 2:
      file.assign(static_cast<size_t>(kMaxTextLength) - 64 + shift, 'x');
      break;
    default:
      break;
  }
  const bool skip = (options & 4) != 0;
  static const LineCounting kCountings[] = {FastestLineCounting(), LineCounting::kLineByLine,
                                            LineCounting::kAvx2, LineCounting::kAvx512};
  file.append(reinterpret_cast<const char*>(data + 2), size - 2);
  const bool reuse_text = (options & 0x80) != 0;

  WriteBytes(Scratch("F.PRG"), file);
  const std::vector<ModelLine> lines = ModelLines(file);
  CheckDirectReader(file, lines, shift + 1, skip, kCountings[(options >> 3) & 3]);

  ChannelTable& files = LinesRun().files;
  size_t next = 0;  // the model's next line
  files.OpenInput("F.PRG", 2);
  Check(files.FileLength(2) == static_cast<int32_t>(file.size()), "FileLength after opening");
  Text reused;
  while (true) {
    const bool at_end = files.AtEnd(2);
    Check(at_end == (next == lines.size()), "AtEnd", std::to_string(next));
    if (at_end) break;
    const ModelLine& expected = lines[next];
    Text line;
    const int error = RaisedBy([&] {
      if (reuse_text) {
        files.ReadLine(2, reused);
        line = reused;
      } else {
        files.ReadLine(2, line);
      }
    });
    if (expected.too_long) {
      Check(error == 5, "a line over the limit gave", std::to_string(error));
      break;
    }
    Check(error == 0, "ReadLine raised", std::to_string(error));
    Check(line == expected.text, "ReadLine gave a wrong line",
          std::to_string(next) + ": " + Printable(line) + " / " + Printable(expected.text));
    ++next;
  }
  Check(files.FileLength(2) == static_cast<int32_t>(file.size()), "FileLength at the end");
  files.CloseChannel(2);
}

}  // namespace
}  // namespace modscout::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  modscout::fuzz::LinesRun();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return modscout::fuzz::RunInput(&modscout::fuzz::CheckInput, data, size);
}
