// The input channel's line reader against a reference model of the reading
// rules, byte by byte: CR ends a line and takes an LF after it along, an LF
// is an ordinary character and a CR right after one does not end the line,
// NUL is dropped, 1Ah ends the file, a line of 32,767 characters or more is
// error 5. The reader is driven through AtEnd and both forms of ReadLine,
// with SkipPlainLines in between, on a file read block by block or taken
// from the read-ahead.
//
// Input: an options byte, a filler byte, then the file's bytes.
//   options bits 0-1: what stands before those bytes: nothing; plain lines
//     that put the block boundary near the bytes; a run of letters close to
//     the line limit, which the bytes continue.
//   bit 2: the file is read ahead (16 KiB of plain lines before it at least,
//     so that reading ahead stays worthwhile).
//   bits 3-4: the stop prefix of SkipPlainLines.
//   bits 5-6: when SkipPlainLines is called: never, before every line,
//     before every other line, before every line and after every skip.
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
  bool plain = false;     // ended by CR LF, no NUL, no CR inside, under the limit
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
    bool has_nul = false;
    bool cr_inside = false;
    bool ended_by_cr_lf = false;
    while (position < end) {
      const char c = file[position++];
      if (c == kCr) {
        if (after_line_feed) {
          line.text += kCr;
          cr_inside = true;
          after_line_feed = false;
          continue;
        }
        if (position < end && file[position] == kLf) {
          ++position;
          ended_by_cr_lf = true;
        }
        break;
      }
      after_line_feed = c == kLf;
      if (c == kNul) {
        has_nul = true;
      } else {
        line.text += c;
      }
    }
    line.too_long = line.text.size() >= static_cast<size_t>(kMaxTextLength);
    line.plain = ended_by_cr_lf && !has_nul && !cr_inside && !line.too_long;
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

constexpr std::string_view kPrefixes[] = {"*\\", "*", "A", ""};

struct Reader {
  std::string_view prefix;
  const std::vector<ModelLine>& lines;
  bool whole_file_in_block;
  size_t next = 0;  // the model's next line

  bool Skippable(size_t i) const { return lines[i].plain && !lines[i].text.starts_with(prefix); }

  void Skip(bool block_loaded) {
    const SkippedLines skipped = SkipPlainLines(2, prefix);
    Check(skipped.count >= 0 && next + static_cast<size_t>(skipped.count) <= lines.size(),
          "skip passed over more lines than there are");
    const size_t count = static_cast<size_t>(skipped.count);
    for (size_t i = next; i < next + count; ++i) {
      Check(Skippable(i), "skip passed over a line that is not plain",
            std::to_string(i) + ": " + Escaped(lines[i].text));
    }
    const size_t kept = std::min<size_t>(count, 4);
    Check(skipped.kept == static_cast<int>(kept), "skip kept the wrong number of lines");
    for (size_t k = 0; k < kept; ++k) {
      const std::string& expected = lines[next + count - kept + k].text;
      Check(skipped.last[k] == expected, "skip kept a wrong line",
            Escaped(skipped.last[k]) + " / " + Escaped(expected));
    }
    next += count;
    if (block_loaded && whole_file_in_block) {
      Check(next == lines.size() || !Skippable(next), "skip stopped before a plain line",
            std::to_string(next));
    }
  }
};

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
  const std::string_view prefix = kPrefixes[(options >> 3) & 3];
  const int skip_policy = (options >> 5) & 3;
  const bool reuse_text = (options & 0x80) != 0;

  WriteFile(Scratch("F.PRG"), file);
  if (read_ahead) ReadAheadFilesListedIn("LIST.TMP", prefix);

  const std::vector<ModelLine> lines = ModelLines(file);
  Reader reader{prefix, lines, file.size() <= kReaderBlock};
  OpenInput("F.PRG", 2);
  Check(FileLength(2) == static_cast<int32_t>(file.size()), "FileLength after opening");
  bool block_loaded = false;
  Text reused;
  for (int round = 0;; ++round) {
    const bool at_end = AtEnd(2);
    block_loaded = true;
    Check(at_end == (reader.next == lines.size()), "AtEnd", std::to_string(reader.next));
    if (at_end) break;
    const bool skip = skip_policy == 1 || skip_policy == 3 || (skip_policy == 2 && round % 2 == 0);
    if (skip) {
      const size_t before = reader.next;
      reader.Skip(block_loaded);
      if (reader.next != before) {
        if (skip_policy == 3) reader.Skip(block_loaded);  // at once again: nothing more
        continue;                                         // AtEnd comes first again
      }
    }
    const ModelLine& expected = lines[reader.next];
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
          std::to_string(reader.next) + ": " + Escaped(line) + " / " + Escaped(expected.text));
    ++reader.next;
  }
  Check(FileLength(2) == static_cast<int32_t>(file.size()), "FileLength at the end");
  CloseChannel(2);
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
  WriteFile(Scratch("LIST.TMP"), "F.PRG\r\n");
  static modscout::RunContext run(ScratchDirectory("modscout-fuzz-lines").string());
  modscout::InstallRun(&run);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    modscout::fuzz::Run(data, size);
  } catch (const modscout::fuzz::RunTimeError& error) {
    modscout::fuzz::Fail("unexpected run-time error", std::to_string(error.number));
  }
  return 0;
}
