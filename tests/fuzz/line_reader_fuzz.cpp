// The input channel's line reader against a reference model of the reading
// rules, byte by byte: CR ends a line and takes an LF after it along, an LF
// is an ordinary character and a CR right after one does not end the line,
// NUL is dropped, 1Ah ends the file, a line of 32,767 characters or more is
// error 5. The reader is driven through AtEnd and both forms of ReadLine,
// on a file read block by block or taken from the read-ahead, whose plain
// lines are indexed beforehand.
//
// Input: an options byte, a filler byte, then the file's bytes.
//   options bits 0-1: what stands before those bytes: nothing; plain lines
//     that put the block boundary near the bytes; a run of letters close to
//     the line limit, which the bytes continue.
//   bit 2: the file is read ahead (16 KiB of plain lines before it at least,
//     so that reading ahead stays worthwhile).
//   bits 3-6: unused.
//   bit 7: ReadLine into a reused text rather than as a result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/run_context.h"
#include "services/text_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace modscout::fuzz {
namespace {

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
    bool after_line_feed = false;
    while (position < end) {
      const char c = file[position++];
      if (c == kCr) {
        if (after_line_feed) {
          line.text += kCr;
          after_line_feed = false;
          continue;
        }
        if (position < end && file[position] == kLf) ++position;
        break;
      }
      after_line_feed = c == kLf;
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

std::string PlainFiller(size_t size) {
  static constexpr std::string_view kLine = "filler text 0123\r\n";
  std::string filler;
  while (filler.size() < size) filler += kLine;
  filler.resize(size);
  return filler;
}

void Run(const uint8_t* data, size_t size) {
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
  const bool read_ahead = (options & 4) != 0;
  if (read_ahead && file.size() < 16 * 1024) file = PlainFiller(16 * 1024 + shift);
  file.append(reinterpret_cast<const char*>(data + 2), size - 2);
  const bool reuse_text = (options & 0x80) != 0;

  WriteFile(Scratch("F.PRG"), file);
  // A file opened under the name just read from a list is the first of the
  // list's files: the next ones are read ahead, and this list names F.PRG
  // again next.
  if (read_ahead) {
    OpenInput("LIST.TMP", 1);
    Check(ReadLine(1) == "F.PRG", "the list's first name");
  }

  const std::vector<ModelLine> lines = ModelLines(file);
  size_t next = 0;  // the model's next line
  OpenInput("F.PRG", 2);
  Check(FileLength(2) == static_cast<int32_t>(file.size()), "FileLength after opening");
  Text reused;
  while (true) {
    const bool at_end = AtEnd(2);
    Check(at_end == (next == lines.size()), "AtEnd", std::to_string(next));
    if (at_end) break;
    const ModelLine& expected = lines[next];
    Text line;
    const int error = RaisedBy([&] {
      if (reuse_text) {
        ReadLine(2, reused);
        line = reused;
      } else {
        line = ReadLine(2);
      }
    });
    if (expected.too_long) {
      Check(error == 5, "a line over the limit gave", std::to_string(error));
      break;
    }
    Check(error == 0, "ReadLine raised", std::to_string(error));
    Check(line == expected.text, "ReadLine gave a wrong line",
          std::to_string(next) + ": " + Escaped(line) + " / " + Escaped(expected.text));
    ++next;
  }
  Check(FileLength(2) == static_cast<int32_t>(file.size()), "FileLength at the end");
  CloseChannel(2);
  CloseChannel(1);
}

}  // namespace
}  // namespace modscout::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace modscout::fuzz;
  ThrowOnRunTimeErrors();
  ::unsetenv("COMSPEC");  // the built-in interpreter: files listed are read ahead
  // The scratch directory is drive C:. Its files are made before the drive
  // first looks at it, so that it knows them; the process stays where it was
  // started, where the fuzzer keeps its corpus and findings.
  WriteFile(Scratch("F.PRG"), "");
  WriteFile(Scratch("LIST.TMP"), "F.PRG\r\nF.PRG\r\n");
  static modscout::RunContext run(ScratchDirectory("modscout-fuzz-lines").string());
  modscout::InstallRun(&run);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return modscout::fuzz::RunInput(&modscout::fuzz::Run, data, size);
}
