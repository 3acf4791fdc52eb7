#include "services/plain_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace modscout {
namespace {

using namespace std::string_literals;

// The plain lines from `position` one by one, as a scan finds them: the line
// starts passed, and where the scan stops.
std::vector<size_t> ScanRun(const std::string& block, size_t position, size_t& stop) {
  const char* begin = block.data();
  const char* end = begin + block.size();
  const void* nul = std::memchr(begin + position, '\0', block.size() - position);
  const char* limit = nul ? static_cast<const char*>(nul) : end;
  std::vector<size_t> starts;
  const char* line = begin + position;
  while (true) {
    const void* found = std::memchr(line, '\r', static_cast<size_t>(limit - line));
    if (found == nullptr) break;
    const char* cr = static_cast<const char*>(found);
    if (!EndsPlainly(line, cr, limit)) break;
    starts.push_back(static_cast<size_t>(line - begin));
    line = cr + 2;
  }
  stop = static_cast<size_t>(line - begin);
  return starts;
}

std::string RandomBlock(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "plain\r\n", "plain\r\n", "*\\ head\r\n", "*\\\r\n", "*x\r\n", "*",        "\\",
      "\r\n",      "\r",        "\n",           "\n\r",    "\0"s,    "a\nb\r\n", "\r\r\n"};
  std::string block;
  const int count = static_cast<int>(random() % 120);
  for (int i = 0; i < count; ++i) block += pieces[random() % pieces.size()];
  if (random() % 10 == 0) block += std::string(kMaxTextLength, 'L') + "\r\n";
  return block;
}

// From every place a line may start, the index gives the run that scanning
// gives: the same lines, the same lengths, the same stop.
TEST(PlainLineIndexTest, RunsAreThoseAScanFinds) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 400; ++trial) {
    const std::string block = RandomBlock(random);
    const PlainLineIndex index = PlainLineIndex::Build(block.data(), block.size());
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    size_t known_starts = 0;
    for (size_t position = 0; position <= block.size(); ++position) {
      const bool at_start = position == 0 || (position >= 2 && block[position - 2] == '\r' &&
                                              block[position - 1] == '\n');
      size_t first = 0;
      size_t last = 0;
      ASSERT_EQ(index.RunFrom(position, first, last), at_start) << "position " << position;
      if (!at_start) continue;
      ++known_starts;
      size_t stop = 0;
      const std::vector<size_t> scanned = ScanRun(block, position, stop);
      ASSERT_EQ(last - first, scanned.size()) << "position " << position;
      for (size_t i = 0; i < scanned.size(); ++i) {
        EXPECT_EQ(index.LineStart(first + i), scanned[i]);
        const size_t cr = block.find('\r', scanned[i]);
        EXPECT_EQ(index.PlainLineLength(first + i), cr - scanned[i]);
      }
      EXPECT_EQ(index.LineStart(last), stop) << "position " << position;
    }
    EXPECT_GE(known_starts, 1u);
    // Asked in any order, the runs are the same.
    for (size_t position = block.size() + 1; position-- > 0;) {
      size_t first = 0;
      size_t last = 0;
      if (!index.RunFrom(position, first, last)) continue;
      size_t stop = 0;
      ASSERT_EQ(last - first, ScanRun(block, position, stop).size()) << "position " << position;
      EXPECT_EQ(index.LineStart(last), stop);
    }
  }
}

TEST(PlainLineIndexTest, StopsAtTheEndOfTheIndexedBytes) {
  const std::string block = "one\r\ntwo\r\nthree\r\n";
  // Indexed up to the middle of "two\r\n": its CR LF lies beyond the end.
  const PlainLineIndex index = PlainLineIndex::Build(block.data(), 9);
  size_t first = 0;
  size_t last = 0;
  ASSERT_TRUE(index.RunFrom(0, first, last));
  EXPECT_EQ(last - first, 1u);
  EXPECT_EQ(index.LineStart(last), 5u);
  EXPECT_FALSE(index.RunFrom(10, first, last));
}

// A file's bytes end for the reader at the first end-of-file mark; the first
// NUL counts only before it.
TEST(BlockDigestTest, EndsAtTheFirstMarkAndFindsTheFirstNulBeforeIt) {
  struct Case {
    std::string bytes;
    size_t end;
    size_t first_nul;
    size_t plain_lines_from_start;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"A\r\nB\r\n", 6, 6, 2},
      {"A\r\n\x1A"
       "B\r\n",
       3, 3, 1},
      {"\x1A"
       "A\r\n",
       0, 0, 0},
      {"A\r\nB\0C\r\n\x1A\0"s, 8, 4, 1},
      {"A\x1A\0"s, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const BlockDigest digest = BlockDigest::Of(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(digest.end, c.end);
    EXPECT_EQ(digest.first_nul, c.first_nul);
    size_t first = 0;
    size_t last = 0;
    ASSERT_TRUE(digest.plain_lines.RunFrom(0, first, last));
    EXPECT_EQ(last - first, c.plain_lines_from_start);
  }
}

}  // namespace
}  // namespace modscout
