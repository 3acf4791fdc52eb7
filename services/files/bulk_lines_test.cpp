#include "services/files/bulk_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/text_lines.h"
#include "tests/support/printable.h"

namespace modscout {
namespace {

using namespace std::literals;
using testing::Printable;

constexpr size_t kLongest = static_cast<size_t>(kMaxTextLength) - 1;

// A line of the file by the reading rules, byte by byte, where it stands.
struct PlainLine {
  size_t begin = 0;
  size_t text_end = 0;  // where its CR or LF stands, or the end of the file
  size_t next = 0;      // where the next line begins
  bool carriage_return = false;
  std::string text;  // NULs left out
};

struct PlainFile {
  std::vector<PlainLine> lines;
  size_t end = 0;  // the end-of-file mark, or the size
};

PlainFile PlainLines(std::string_view bytes) {
  PlainFile file;
  file.end = std::min(bytes.find('\x1A'), bytes.size());
  size_t i = 0;
  while (i < file.end) {
    PlainLine line;
    line.begin = i;
    while (i < file.end && bytes[i] != '\r' && bytes[i] != '\n') {
      if (bytes[i] != '\0') line.text += bytes[i];
      ++i;
    }
    line.text_end = i;
    if (i < file.end) {
      line.carriage_return = bytes[i] == '\r';
      ++i;
      if (line.carriage_return && i < file.end && bytes[i] == '\n') ++i;
    }
    line.next = i;
    file.lines.push_back(line);
  }
  return file;
}

// How many lines SkipLines takes from line `k` on, by the plain rules, when
// the bytes given are bytes[block_begin, block_end): each line must lie
// whole in them before the end-of-file mark, a CR with the byte after it,
// without a NUL, and be short enough; none begins with the mark. Nothing is
// taken while the reader is inside a line: one begun in the bytes before,
// or a CR that ended them and the LF that may follow it.
int64_t PlainSkip(std::string_view bytes, const PlainFile& file, size_t k, size_t block_begin,
                  size_t block_end, bool after_carriage_return, std::string_view mark) {
  if (after_carriage_return) return 0;
  const size_t end = std::min(block_end, file.end);
  size_t j = k;
  for (; j < file.lines.size(); ++j) {
    const PlainLine& line = file.lines[j];
    const size_t needed = line.text_end + (line.carriage_return ? 2 : 1);
    if (line.begin < block_begin || needed > end) break;
    if (bytes.substr(line.begin, needed - line.begin).find('\0') != std::string_view::npos) break;
    if (line.text_end - line.begin > kLongest) break;
    if (bytes.substr(line.begin).starts_with(mark)) break;
  }
  return static_cast<int64_t>(j - k);
}

// Reads `bytes` in blocks of `block` bytes, each overwritten once used, as
// a report body does: lines skipped before each line taken. Each skip and
// each line taken is checked against the plain rules.
void CheckAgainstPlainRules(const std::string& bytes, size_t block, LineCounting counting,
                            std::string_view mark) {
  const PlainFile file = PlainLines(bytes);
  TextLines lines(counting);
  std::string given;
  size_t block_begin = 0;
  size_t block_end = 0;
  bool first_skip_of_block = false;
  size_t k = 0;  // the next line
  while (true) {
    std::string_view last[3];
    size_t kept = 0;
    const bool after_carriage_return = first_skip_of_block && k > 0 &&
                                       file.lines[k - 1].carriage_return &&
                                       file.lines[k - 1].text_end + 1 == block_begin;
    const int64_t expected =
        PlainSkip(bytes, file, k, block_begin, block_end, after_carriage_return, mark);
    const int64_t skipped = lines.SkipLines(mark, last, kept);
    first_skip_of_block = false;
    ASSERT_EQ(skipped, expected) << "line " << k << " in block at " << block_begin;
    ASSERT_EQ(kept, static_cast<size_t>(std::min<int64_t>(skipped, 3)));
    k += static_cast<size_t>(skipped);
    for (size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(std::string(last[i]), file.lines[k - kept + i].text) << "kept " << i;
    }
    ASSERT_EQ(lines.lines_taken(), static_cast<int64_t>(k));

    TextLines::Line line;
    switch (lines.Take(line)) {
      case TextLines::Next::kLine:
        ASSERT_LT(k, file.lines.size());
        ASSERT_LT(file.lines[k].text.size(), static_cast<size_t>(kMaxTextLength));
        ASSERT_EQ(std::string(line.text), file.lines[k].text) << "line " << k;
        ++k;
        break;
      case TextLines::Next::kMoreBytes:
        std::fill(given.begin(), given.end(), '#');
        if (block_end == bytes.size()) {
          lines.GiveEnd();
        } else {
          block_begin = block_end;
          given.assign(bytes, block_begin, block);
          block_end = block_begin + given.size();
          lines.Give(given);
          first_skip_of_block = true;
        }
        break;
      case TextLines::Next::kTooLong:
        ASSERT_LT(k, file.lines.size());
        ASSERT_GE(file.lines[k].text.size(), static_cast<size_t>(kMaxTextLength));
        return;
      case TextLines::Next::kEnd:
        ASSERT_EQ(k, file.lines.size());
        return;
    }
  }
}

// Lines of random lengths (now and then near the longest), random line
// ends (CR, LF, CR LF, none, CR NUL LF), NULs, an end-of-file mark, marks
// and look-alikes at line starts.
std::string RandomFile(std::mt19937& random, bool long_lines) {
  static const std::string kStarts[] = {"*\\", "*", "**", "\\*", "*\\*", "\r*\\"};
  static const std::string kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "", "\r\0\n"s, "\n\r"};
  std::string bytes;
  const int count = static_cast<int>(random() % 200);
  for (int i = 0; i < count; ++i) {
    if (random() % 6 == 0) bytes += kStarts[random() % std::size(kStarts)];
    size_t length = random() % 4 == 0 ? random() % 400 : random() % 100;
    if (long_lines && random() % 40 == 0) length = kLongest - 66 + random() % 70;
    for (size_t c = 0; c < length; ++c) {
      const unsigned r = random() % 400;
      bytes += r == 0 ? '\0' : r < 4 ? '*' : static_cast<char>('a' + r % 26);
    }
    bytes += kEnds[random() % std::size(kEnds)];
  }
  // The end-of-file mark in one file of four, anywhere.
  if (random() % 4 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\x1A');
  return bytes;
}

std::vector<LineCounting> CountingsHere() {
  std::vector<LineCounting> countings;
  for (const LineCounting counting :
       {LineCounting::kLineByLine, LineCounting::kAvx2, LineCounting::kAvx512}) {
    if (Supports(counting)) countings.push_back(counting);
  }
  return countings;
}

// Every counting this processor runs skips the very lines the plain rules
// do, on random files given in blocks of every size from 1 to 130 and 64 KB.
TEST(BulkLinesTest, SkippedLinesFollowThePlainRulesWhateverTheBlocks) {
  std::vector<size_t> blocks;
  for (size_t size = 1; size <= 130; ++size) blocks.push_back(size);
  blocks.push_back(kInputBlockSize);
  std::mt19937 random(29);
  for (int trial = 0; trial < 48; ++trial) {
    const std::string bytes = RandomFile(random, trial % 8 == 7);
    for (const LineCounting counting : CountingsHere()) {
      for (const size_t block : blocks) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " counting "
                                          << static_cast<int>(counting) << " block " << block);
        CheckAgainstPlainRules(bytes, block, counting, "*\\");
        if (::testing::Test::HasFatalFailure()) {
          ADD_FAILURE() << Printable(bytes);
          return;
        }
      }
    }
  }
}

// A mark of one character and plain runs long enough for many chunks, some
// longer than a block.
TEST(BulkLinesTest, AMarkOfOneCharacterAndLongPlainRuns) {
  std::mt19937 random(31);
  for (int trial = 0; trial < 20; ++trial) {
    std::string bytes;
    // Every other file with runs longer than a 64 KB block.
    const unsigned marks_apart = trial % 2 == 0 ? 50 : 5000;
    for (int i = static_cast<int>(random() % 3000); i > 0; --i) {
      bytes +=
          std::string(random() % 140, 'p') + (random() % marks_apart == 0 ? "\r\n*x\r\n" : "\r\n");
    }
    bytes += RandomFile(random, false);
    for (const LineCounting counting : CountingsHere()) {
      for (const size_t block : {size_t{64}, size_t{1000}, size_t{4097}, kInputBlockSize}) {
        for (const std::string_view mark : {"*"sv, "*\\"sv, "*x"sv}) {
          SCOPED_TRACE(::testing::Message()
                       << "trial " << trial << " counting " << static_cast<int>(counting)
                       << " block " << block << " mark " << mark);
          CheckAgainstPlainRules(bytes, block, counting, mark);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// What ends a run of plain lines, at every place of a chunk: a mark, a line
// begun by the mark's first character alone, CR LF split, a lone CR, an LF
// after a CR's line, a NUL, a NUL between CR and LF, the end-of-file mark.
TEST(BulkLinesTest, WhatEndsAPlainRunAtEveryPlaceOfAChunk) {
  for (const std::string& odd :
       {"*\\ x"s, "*y"s, "\r\n\n\r"s, "\rz"s, "a\nb\n\rc"s, "q\0r"s, "\r\0\n"s, "\x1A"s}) {
    for (size_t shift = 0; shift < 140; ++shift) {
      std::string bytes;
      for (int i = 0; i < 30; ++i) bytes += "plain line\r\n";
      bytes += std::string(shift, 'a') + "\r\n" + odd + "\r\n";
      for (int i = 0; i < 30; ++i) bytes += "plain\r\n";
      for (const LineCounting counting : CountingsHere()) {
        for (const size_t block : {kInputBlockSize, size_t{64}, size_t{65}, size_t{100}}) {
          SCOPED_TRACE(::testing::Message() << Printable(odd) << " shift " << shift << " counting "
                                            << static_cast<int>(counting) << " block " << block);
          CheckAgainstPlainRules(bytes, block, counting, "*\\");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Plain runs are counted 256 bytes at a time; what a run may not hold, put
// at every place of a group and of the chunks around it, ends the run where
// the line-by-line rules say: a lone CR, CR LF split by a group's end (the
// piece at every place puts it there), a CR right after a CR, the mark's
// first character alone or in a mark, LFs alone, a stretch without an LF as
// long as a group or longer; and, the run at a block's start searched for
// them in the same pass, a NUL and the end-of-file mark.
TEST(BulkLinesTest, WhatAPlainGroupMayNotHoldAtEveryPlace) {
  std::mt19937 random(37);
  std::string plain;
  while (plain.size() < 1500) plain += std::string(20 + random() % 100, 'p') + "\r\n";
  const std::string odds[] = {"\rz"s,
                              "\r\n"s,
                              "\r\r\n"s,
                              "*"s,
                              "*\\ x"s,
                              "\n\n"s,
                              std::string(300, 'w'),
                              std::string(600, 'w') + "\n",
                              "q\0r"s,
                              "\r\0\n"s,
                              "\x1A"s,
                              "\r\x1A"s};
  for (const std::string& odd : odds) {
    for (size_t place = 0; place < 2 * 256 + 64; ++place) {
      const std::string bytes = plain.substr(0, place) + odd + plain;
      for (const LineCounting counting : CountingsHere()) {
        for (const size_t block : {kInputBlockSize, size_t{257}, size_t{700}}) {
          SCOPED_TRACE(::testing::Message()
                       << Printable(odd.substr(0, 8)) << " place " << place << " counting "
                       << static_cast<int>(counting) << " block " << block);
          CheckAgainstPlainRules(bytes, block, counting, "*\\");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Lines whose ends stand at the same places of every chunk, over runs longer
// than a block: the LFs counted at one place of a chunk go into the
// hundreds within a run.
TEST(BulkLinesTest, LineEndsAtTheSamePlacesOfEveryChunk) {
  for (const std::string& line : {"\n"s, "\r\n"s, "a\n"s, std::string(14, 'b') + "\r\n",
                                  std::string(63, 'c') + "\n", std::string(126, 'd') + "\r\n"}) {
    std::string bytes;
    while (bytes.size() < 3 * kInputBlockSize) bytes += line;
    for (const LineCounting counting : CountingsHere()) {
      for (const size_t block : {kInputBlockSize, size_t{100000}}) {
        SCOPED_TRACE(::testing::Message() << "line of " << line.size() << " counting "
                                          << static_cast<int>(counting) << " block " << block);
        CheckAgainstPlainRules(bytes, block, counting, "*\\");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Lines at and just past the longest, after plain lines that are counted in
// bulk, at every place in a chunk, ended by either line end: the longest is
// skipped, the next is too long.
TEST(BulkLinesTest, TheLongestLineAfterAPlainRun) {
  for (const LineCounting counting : CountingsHere()) {
    for (size_t shift = 0; shift < 64; ++shift) {
      for (size_t length = kLongest - 2; length <= kLongest + 2; ++length) {
        for (const char* end : {"\r\n", "\n", "\r"}) {
          std::string bytes = std::string(shift, 'a') + "\r\n";
          for (int i = 0; i < 40; ++i) bytes += "plain line\r\n";
          bytes += std::string(length, 'L') + end + "after\r\n";
          SCOPED_TRACE(::testing::Message()
                       << "counting " << static_cast<int>(counting) << " shift " << shift
                       << " length " << length << " end " << Printable(end));
          CheckAgainstPlainRules(bytes, kInputBlockSize, counting, "*\\");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace modscout
